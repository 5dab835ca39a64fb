// A title that dissolves its old text into particles when it changes.

import { useLayoutEffect, useRef, useState } from "react";
import { CANVAS_PAD, DissolveRuns, EDGE_FADE_PX, dissolveDone, edgeAt, particleAt, particlesFrom } from "../titleDissolve";
import { prefersReducedMotion } from "../../lib/appearance";

function fitText(ctx: CanvasRenderingContext2D, text: string, width: number): string {
  if (ctx.measureText(text).width <= width) return text;
  let s = text;
  while (s.length > 1 && ctx.measureText(s + "…").width > width) s = s.slice(0, -1);
  return s + "…";
}

export function TitleText({ text, className }: { text: string; className?: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const previous = useRef(text);
  const runs = useRef(new DissolveRuns());
  // Each change is a new value, so a newer change always restarts the effect.
  const [change, setChange] = useState<{ text: string } | null>(null);
  const old = change?.text ?? null;

  useLayoutEffect(() => {
    const before = previous.current;
    previous.current = text;
    if (before === text) return;
    const el = box.current;
    runs.current.cancel();
    if (!el || prefersReducedMotion() || !el.offsetWidth || !el.offsetHeight) return setChange(null);
    setChange({ text: before });
  }, [text]);

  useLayoutEffect(() => {
    if (change === null) return;
    const old = change.text;
    const el = box.current;
    const cv = canvas.current;
    const ctx = cv?.getContext("2d");
    if (!el || !cv || !ctx) return setChange(null);
    const run = runs.current.start();
    const dpr = window.devicePixelRatio || 1;
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    const style = getComputedStyle(el);
    cv.width = (w + CANVAS_PAD * 2) * dpr;
    cv.height = (h + CANVAS_PAD * 2) * dpr;
    cv.style.width = `${w + CANVAS_PAD * 2}px`;
    cv.style.height = `${h + CANVAS_PAD * 2}px`;
    // The old text, rasterised, gives the particles.
    const scratch = document.createElement("canvas");
    scratch.width = w * dpr;
    scratch.height = h * dpr;
    const sc = scratch.getContext("2d");
    if (!sc) return setChange(null);
    sc.scale(dpr, dpr);
    sc.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    sc.textBaseline = "middle";
    sc.fillStyle = "#000";
    sc.fillText(fitText(sc, old, w), 0, h / 2);
    const data = sc.getImageData(0, 0, scratch.width, scratch.height).data;
    const particles = particlesFrom((x, y) => data[(Math.floor(y * dpr) * scratch.width + Math.floor(x * dpr)) * 4 + 3] / 255, w, h);
    const color = style.color;
    const started = performance.now();
    let frame = 0;
    const draw = () => {
      if (!run.alive()) return;
      const elapsed = performance.now() - started;
      const edge = edgeAt(elapsed, w);
      el.style.setProperty("--dissolve-edge", `${edge}px`);
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.clearRect(0, 0, w + CANVAS_PAD * 2, h + CANVAS_PAD * 2);
      ctx.fillStyle = color;
      for (const p of particles) {
        const f = particleAt(p, elapsed);
        if (!f) continue;
        ctx.globalAlpha = f.opacity;
        ctx.fillRect(f.x + CANVAS_PAD, f.y + CANVAS_PAD, f.size, f.size);
      }
      ctx.globalAlpha = 1;
      if (dissolveDone(particles, elapsed)) {
        el.style.removeProperty("--dissolve-edge");
        setChange(null);
        return;
      }
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      el.style.removeProperty("--dissolve-edge");
    };
  }, [change]);

  return (
    <span ref={box} className={"title-text " + (className ?? "")} data-dissolving={old !== null || undefined} style={{ ["--dissolve-fade" as string]: `${EDGE_FADE_PX}px` }}>
      <span className="title-text-new">{text}</span>
      {old !== null && (
        <>
          <span className="title-text-old" aria-hidden>
            {old}
          </span>
          <canvas ref={canvas} className="title-text-particles" aria-hidden />
        </>
      )}
    </span>
  );
}
