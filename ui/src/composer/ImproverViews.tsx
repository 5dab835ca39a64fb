// The prompt improver's ✨ button and the status line above the text box.
import { useEffect, useRef } from "react";
import { shortcutLabel } from "../keys";
import { LoaderCircle, Sparkles, X } from "../lib/icons";
import type { PromptImprover } from "./promptImprover";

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
