// A title that dissolves its old text into particles when it changes.

import { useLayoutEffect, useRef, useState } from "react";
import { DissolveRuns, TITLE_DISSOLVE, playDissolve } from "../../lib/motion";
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
    const el = box.current;
    const cv = canvas.current;
    if (!el || !cv) return setChange(null);
    const style = getComputedStyle(el);
    const w = el.offsetWidth;
    const h = el.offsetHeight;
    const stop = playDissolve({
      canvas: cv,
      width: w,
      height: h,
      figures: TITLE_DISSOLVE,
      color: style.color,
      run: runs.current.start(),
      // The old text, rasterised, gives the particles.
      drawOld: (ctx) => {
        ctx.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        ctx.textBaseline = "middle";
        ctx.fillText(fitText(ctx, change.text, w), 0, h / 2);
      },
      onEdge: (edge) => el.style.setProperty("--dissolve-edge", `${edge}px`),
      onDone: () => {
        el.style.removeProperty("--dissolve-edge");
        setChange(null);
      },
    });
    return () => {
      stop();
      el.style.removeProperty("--dissolve-edge");
    };
  }, [change]);

  return (
    <span ref={box} className={"title-text " + (className ?? "")} data-dissolving={old !== null || undefined} style={{ ["--dissolve-fade" as string]: `${TITLE_DISSOLVE.edgePx}px` }}>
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
