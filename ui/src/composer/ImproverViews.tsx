// The prompt improver's ✨ button, the status line above the text box and the
// reveal of a rewrite over it.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { shortcutLabel } from "../keys";
import { prefersReducedMotion } from "../lib/appearance";
import { LoaderCircle, Sparkles, X } from "../lib/icons";
import { CANVAS_PAD, DissolveRuns, playDissolve, type DissolveFigures } from "../lib/motion";
import type { PromptImprover, RevealMarker } from "./promptImprover";

export const IMPROVE_COMMAND = "Composer: Improve Prompt";

/** The text box's value while the improver may be peeking: the other version, read-only and greyed. */
export const peekField = (improver: PromptImprover, text: string) =>
  improver.peekText === null
    ? { value: text }
    : { value: improver.peekText, readOnly: true, "data-improve-peek": "" };

/** Held this long, the toggle peeks at the other version instead of switching. */
export const PEEK_HOLD_MS = 220;

/** "Original"/"Rewrite": a short press switches, a hold shows the other version until release. */
function OriginalToggle({
  improver,
  showing,
  className,
}: {
  improver: PromptImprover;
  showing: "rewrite" | "original";
  className: string;
}) {
  const hold = useRef<{
    timer: ReturnType<typeof setTimeout> | null;
    peeked: boolean;
  } | null>(null);
  const release = () => {
    const h = hold.current;
    if (!h) return;
    if (h.timer) clearTimeout(h.timer);
    if (h.peeked) improver.setPeeking(false);
  };
  useEffect(() => () => release(), []);
  return (
    <button
      type="button"
      className={className}
      data-improve-toggle
      title={
        showing === "rewrite"
          ? "Switch to your original (hold to peek)"
          : "Switch back to the rewrite (hold to peek)"
      }
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        release();
        const h: {
          timer: ReturnType<typeof setTimeout> | null;
          peeked: boolean;
        } = { timer: null, peeked: false };
        h.timer = setTimeout(() => {
          h.timer = null;
          h.peeked = true;
          improver.setPeeking(true);
        }, PEEK_HOLD_MS);
        hold.current = h;
      }}
      onPointerUp={release}
      onPointerLeave={release}
      onPointerCancel={release}
      onClick={() => {
        const h = hold.current;
        hold.current = null;
        if (h?.peeked) return;
        if (h?.timer) clearTimeout(h.timer);
        improver.toggleOriginal();
      }}
    >
      {showing === "rewrite" ? "Original" : "Rewrite"}
    </button>
  );
}

export function ImproveButton({ improver }: { improver: PromptImprover }) {
  if (!improver.visible) return null;
  const shortcut = shortcutLabel(IMPROVE_COMMAND);
  const title = improver.running
    ? "Stop improving and keep your text (Esc)"
    : (improver.blocked ??
      (shortcut ? `Improve prompt (${shortcut})` : "Improve prompt"));
  return (
    <button
      type="button"
      className="composer-pill"
      data-composer-improve
      aria-label={improver.running ? "Stop improving" : "Improve prompt"}
      title={title}
      disabled={!improver.running && !!improver.blocked}
      onMouseDown={(e) => e.preventDefault()}
      onClick={improver.trigger}
    >
      {improver.running ? (
        <LoaderCircle size={13} className="animate-spin" />
      ) : (
        <Sparkles size={13} />
      )}
    </button>
  );
}

export function ImproverStatus({ improver }: { improver: PromptImprover }) {
  const { view, rule } = improver;
  const line = "flex items-center gap-2 px-3 py-1 text-[12px]";
  const small = "rounded px-1.5 py-0.5 hover:bg-[var(--color-hover)]";
  return (
    <>
      {view.kind === "running" && (
        <div className={line} role="status" data-improve-status="running">
          <span className="opacity-70">Improving your prompt…</span>
          <button
            type="button"
            className={small}
            title="Stop and keep your text (Esc)"
            onClick={improver.dismiss}
          >
            Stop
          </button>
        </div>
      )}
      {view.kind === "failed" && (
        <div className={line} role="alert" data-improve-status="failed">
          <span className="flex-1 text-red-500">{view.message}</span>
          <button
            type="button"
            aria-label="Dismiss"
            className={small}
            onClick={improver.dismiss}
          >
            <X size={11} />
          </button>
        </div>
      )}
      {view.kind === "applied" && (
        <div className={line} data-improve-status="applied">
          <span
            className="flex-1 truncate opacity-80"
            title={
              view.fallback
                ? `Used ${view.helper} because ${view.fallback}.`
                : undefined
            }
          >
            {view.showing === "original"
              ? "Showing your original"
              : `Rewritten by ${view.helper}${view.fallback ? ` · ${view.fallback}` : ""}`}
          </span>
          <OriginalToggle
            improver={improver}
            showing={view.showing}
            className={small}
          />
          <button
            type="button"
            className={small}
            title="Put your first draft back and close this"
            onClick={improver.restoreOriginal}
          >
            Restore original
          </button>
          <button
            type="button"
            aria-label="Keep this text and close"
            className={small}
            onClick={improver.dismiss}
          >
            <X size={11} />
          </button>
        </div>
      )}
      {view.kind === "stale" && (
        <div className={line} data-improve-status="stale">
          <span className="flex-1 opacity-80">{improver.staleText}</span>
          <button
            type="button"
            className={small}
            onClick={improver.acceptRewrite}
          >
            Use rewrite
          </button>
          <button
            type="button"
            aria-label="Discard the rewrite"
            className={small}
            onClick={improver.dismiss}
          >
            <X size={11} />
          </button>
        </div>
      )}
      {rule?.kind === "offer" && (
        <div className={`${line} flex-wrap`} data-improve-rule>
          <span
            className="min-w-[12rem] flex-1 break-words"
            title={rule.rule.text}
          >
            You keep asking for: <b>{rule.rule.text}</b>
          </span>
          <button
            type="button"
            className={small}
            onClick={() => improver.addRule(rule.rule)}
          >
            Add to AGENTS.md
          </button>
          <button
            type="button"
            className={small}
            onClick={() => improver.snoozeRule(rule.rule)}
          >
            Not now
          </button>
          <button
            type="button"
            className={small}
            onClick={() => improver.neverRule(rule.rule)}
          >
            Never
          </button>
        </div>
      )}
      {rule && rule.kind !== "offer" && (
        <div
          className={`${line} ${rule.kind === "error" ? "text-red-500" : "opacity-80"}`}
        >
          {rule.message}
        </div>
      )}
    </>
  );
}

/** The reveal of a rewrite in the text box. */
export const PROMPT_DISSOLVE: DissolveFigures = { sweepMs: 1_100, particleMs: 850, sampleStep: 2, edgePx: 18, maxParticles: 3_500 };
/** A change older than this is not animated (a composer shown again later). */
export const REVEAL_FRESH_MS = 1_000;

/** The old text's lines as the text box wraps them, at most as many as fit its height. */
function wrapLines(ctx: CanvasRenderingContext2D, text: string, width: number, rows: number): string[] {
  const out: string[] = [];
  for (const paragraph of text.split("\n")) {
    let line = "";
    for (const word of paragraph.split(/(?<=\s)/)) {
      if (line && ctx.measureText(line + word).width > width) {
        out.push(line);
        line = "";
      }
      line += word;
    }
    out.push(line);
    if (out.length >= rows) break;
  }
  return out.slice(0, rows);
}

const edgeMask = (visibleLeft: boolean) =>
  visibleLeft
    ? "linear-gradient(to right, #000 calc(var(--dissolve-edge, 0px) - var(--dissolve-fade)), transparent var(--dissolve-edge, 0px))"
    : "linear-gradient(to right, transparent calc(var(--dissolve-edge, 0px) - var(--dissolve-fade)), #000 var(--dissolve-edge, 0px))";

/**
 * Put right after the text box, in the same parent: when the improver's
 * marker is fresh, the old text dissolves into particles while the soft edge
 * reveals the new text from the left.
 */
export function PromptReveal({ marker, field }: { marker: RevealMarker | null; field: RefObject<HTMLTextAreaElement | null> }) {
  const [shown, setShown] = useState<{ marker: RevealMarker; box: CSSProperties } | null>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const runs = useRef(new DissolveRuns());

  useLayoutEffect(() => {
    runs.current.cancel();
    const el = field.current;
    if (!marker || !el || Date.now() - marker.at > REVEAL_FRESH_MS || prefersReducedMotion() || !el.offsetWidth || !el.offsetHeight) return setShown(null);
    const style = getComputedStyle(el);
    setShown({
      marker,
      box: {
        left: el.offsetLeft,
        top: el.offsetTop,
        width: el.offsetWidth,
        height: el.offsetHeight,
        font: style.font,
        lineHeight: style.lineHeight,
        letterSpacing: style.letterSpacing,
        padding: style.padding,
        color: style.color,
      },
    });
  }, [marker, field]);

  useLayoutEffect(() => {
    const el = field.current;
    const cv = canvas.current;
    if (!shown || !el || !cv) return;
    const style = getComputedStyle(el);
    const pad = { left: parseFloat(style.paddingLeft) || 0, top: parseFloat(style.paddingTop) || 0, right: parseFloat(style.paddingRight) || 0 };
    const lineHeight = parseFloat(style.lineHeight) || (parseFloat(style.fontSize) || 14) * 1.4;
    const width = el.offsetWidth;
    const height = el.offsetHeight;
    el.style.setProperty("--dissolve-fade", `${PROMPT_DISSOLVE.edgePx}px`);
    el.style.setProperty("-webkit-mask-image", edgeMask(true));
    el.style.setProperty("mask-image", edgeMask(true));
    const clear = () => {
      for (const name of ["--dissolve-edge", "--dissolve-fade", "-webkit-mask-image", "mask-image"]) el.style.removeProperty(name);
    };
    const overlay = cv.parentElement;
    const stop = playDissolve({
      canvas: cv,
      width,
      height,
      figures: PROMPT_DISSOLVE,
      color: style.color,
      run: runs.current.start(),
      drawOld: (ctx) => {
        ctx.font = style.font;
        ctx.textBaseline = "middle";
        const rows = Math.max(1, Math.floor((height - pad.top) / lineHeight));
        wrapLines(ctx, shown.marker.from, width - pad.left - pad.right, rows).forEach((line, i) => ctx.fillText(line, pad.left, pad.top + lineHeight * (i + 0.5)));
      },
      onEdge: (edge) => {
        el.style.setProperty("--dissolve-edge", `${edge}px`);
        overlay?.style.setProperty("--dissolve-edge", `${edge}px`);
      },
      onDone: () => {
        clear();
        setShown(null);
      },
    });
    return () => {
      stop();
      clear();
    };
  }, [shown, field]);

  if (!shown) return null;
  const mask = edgeMask(false);
  return (
    <div
      aria-hidden
      data-improve-reveal
      className="pointer-events-none absolute"
      style={{ ...shown.box, padding: 0, ["--dissolve-fade" as string]: `${PROMPT_DISSOLVE.edgePx}px` }}
    >
      <div
        className="absolute inset-0 overflow-hidden whitespace-pre-wrap break-words"
        style={{ padding: shown.box.padding, font: shown.box.font, lineHeight: shown.box.lineHeight, letterSpacing: shown.box.letterSpacing, WebkitMaskImage: mask, maskImage: mask }}
      >
        {shown.marker.from}
      </div>
      <canvas ref={canvas} className="absolute" style={{ left: -CANVAS_PAD, top: -CANVAS_PAD }} />
    </div>
  );
}
