// The input box at the bottom of a session's chat: it edits the next message,
// shows the messages waiting in the queue, and hands a finished message to
// the turn driver. Unsent text is kept per session across reloads.

import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { harnessCanSteer } from "../harness/client";
import { harnessLabel } from "../harness/types";
import { Send, Stop, X, Play, CornerDownRight } from "../lib/icons";
import { isMac } from "../lib/platform";
import { prefs } from "../lib/preferences";
import { isImeComposing, isInteractiveClaude, windowTurnDriver, type FollowUpBehavior } from "../turns";
import { currentSessionHost, type SessionPaneViewProps } from "../workspace";
import { composerDrafts } from "./drafts";
import { composeMessage, recallHistory, sendKeyAction, type ComposerMode, type KeyAction } from "./message";

export const RESTORE_INPUT_EVENT = "orvex:restore-composer-input";

function usePreference<T>(load: () => T, event: string): T {
  const [value, setValue] = useState(load);
  useEffect(() => {
    const on = () => setValue(load());
    window.addEventListener(event, on);
    window.addEventListener("storage", on);
    return () => {
      window.removeEventListener(event, on);
      window.removeEventListener("storage", on);
    };
  }, [load, event]);
  return value;
}

const loadFollowUp = () => prefs.followUpBehavior.load();

function buttonLabel(action: KeyAction): string {
  if (action === "queue") return "Queue follow-up";
  if (action === "steer") return "Steer active turn";
  return "Send";
}

function buttonTitle(busy: boolean, canSteer: boolean, interactiveClaude: boolean, preference: "queue" | "steer"): string {
  const keys = isMac ? "Cmd+Enter" : "Ctrl+Enter";
  if (!busy) return "Send";
  if (interactiveClaude) return `Click / Enter → Queue\n${keys} → Send now (stops Claude's turn first)`;
  if (!canSteer) return "Click / Enter → Queue";
  return preference === "queue" ? `Click / Enter → Queue\n${keys} → Steer` : `Click / Enter → Steer\n${keys} → Queue`;
}

export const Composer = memo(function Composer({ session, focused, composerFocusToken }: SessionPaneViewProps) {
  const drafts = composerDrafts();
  const [text, setTextState] = useState(() => drafts.text(session.id));
  const [mode, setMode] = useState<ComposerMode | null>(null);
  const [recall, setRecall] = useState<{ index: number; text: string }>({ index: -1, text: "" });
  const field = useRef<HTMLTextAreaElement>(null);
  const preference = usePreference(loadFollowUp, "orvex:follow-up-behavior-change");
  const busy = !!session.busy;
  const interactiveClaude = isInteractiveClaude(session);
  const canSteer = harnessCanSteer(session.harness) && !interactiveClaude;
  const disabled = !!session.worktreeRemoved;

  const setText = useCallback(
    (next: string) => {
      setTextState(next);
      drafts.setText(session.id, next);
      drafts.markPendingInput(session.id, next.trim() !== "");
    },
    [drafts, session.id],
  );

  useEffect(() => {
    if (focused) field.current?.focus();
  }, [focused, composerFocusToken]);

  useEffect(() => {
    const onRestore = (e: Event) => {
      const detail = (e as CustomEvent<{ sessionId?: string; text?: string }>).detail;
      if (detail?.sessionId === session.id && typeof detail.text === "string") setText(detail.text);
    };
    window.addEventListener(RESTORE_INPUT_EVENT, onRestore);
    return () => window.removeEventListener(RESTORE_INPUT_EVENT, onRestore);
  }, [session.id, setText]);

  const submit = useCallback(
    (action: KeyAction) => {
      const driver = windowTurnDriver();
      if (!driver || disabled) return;
      const message = composeMessage({ text, attachments: 0, mode, orchestratorAllowed: false });
      if (message.kind === "nothing" || message.kind === "mcp-picker" || message.kind === "draft" || message.kind === "side-question") return;
      if (message.kind === "compact") {
        if (driver.compactContext(session.id)) setText("");
        return;
      }
      const followUpBehavior: FollowUpBehavior | undefined = action === "queue" ? "queue" : action === "steer" ? "steer" : undefined;
      const before = new Set((session.queuedMessages ?? []).map((m) => m.id));
      const accepted = driver.submitTurn(session.id, message.text, [], {
        intent: message.intent,
        ...(action === "send-now" ? { followUpBehavior: "queue" } : followUpBehavior ? { followUpBehavior } : {}),
      });
      if (!accepted) {
        setText(message.restoreText);
        return;
      }
      if (action === "send-now") {
        const now = (currentSessionHost()?.session(session.id)?.queuedMessages ?? []).find((m) => !before.has(m.id));
        if (now) driver.steerQueuedMessage(session.id, now.id);
      }
      setText("");
      setMode(null);
      setRecall({ index: -1, text: "" });
    },
    [disabled, mode, session.id, session.queuedMessages, setText, text],
  );

  const actionFor = (modifier: boolean): KeyAction => sendKeyAction({ busy, canSteer, interactiveClaude, planOn: mode === "plan", preference, modifier });

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (isImeComposing(e)) return;
    if ((e.key === "ArrowUp" || e.key === "ArrowDown") && !e.shiftKey && !e.altKey && !e.metaKey && !e.ctrlKey) {
      if (text !== "" && !(recall.index >= 0 && text === recall.text)) return;
      const history = recallHistory(session.blocks);
      const index = e.key === "ArrowUp" ? Math.min(recall.index + 1, history.length - 1) : recall.index - 1;
      if (index === recall.index || (e.key === "ArrowUp" && !history.length)) return;
      e.preventDefault();
      const next = index >= 0 ? history[index] : "";
      setRecall(index >= 0 ? { index, text: next } : { index: -1, text: "" });
      setTextState(next);
      return;
    }
    if (e.key !== "Enter" || e.shiftKey) return;
    e.preventDefault();
    submit(actionFor(isMac ? e.metaKey : e.ctrlKey));
  };

  const driver = windowTurnDriver();
  const queue = session.queuedMessages ?? [];
  const holdReason = session.queueStatus === "held" ? session.queueHoldReason : session.queueStatus === "paused" && queue.length ? "Queue paused" : "";
  const hasContent = text.trim() !== "";
  const clickAction = actionFor(false);

  return (
    <div className="composer" data-composer={session.id}>
      {queue.length > 0 && (
        <div className="composer-queue" data-composer-queue>
          {holdReason && (
            <div className="composer-queue-hold" data-queue-hold>
              <span>{holdReason}</span>
              <button type="button" className="composer-chip-button" onClick={() => driver?.resumeQueue(session.id)}>
                <Play size={11} /> Resume
              </button>
            </div>
          )}
          {queue.map((m) => (
            <div key={m.id} className="composer-queue-row" data-queued-message={m.id}>
              <CornerDownRight size={12} className="composer-queue-icon" />
              <span className="composer-queue-text">{m.text}</span>
              {m.error && <span className="composer-queue-error">{m.error}</span>}
              <button type="button" className="composer-chip-button" title="Send now" onClick={() => driver?.steerQueuedMessage(session.id, m.id)}>
                Send now
              </button>
              <button type="button" className="composer-icon-button" aria-label="Remove queued message" onClick={() => driver?.removeQueuedMessage(session.id, m.id)}>
                <X size={11} />
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="composer-box" data-disabled={disabled || undefined}>
        {mode && (
          <div className="composer-chips">
            <span className="composer-chip" data-mode-chip={mode}>
              {mode === "plan" ? "Plan mode" : mode}
              <button type="button" aria-label="Turn off" onClick={() => setMode(null)}>
                <X size={10} />
              </button>
            </span>
          </div>
        )}
        <textarea
          ref={field}
          className="composer-input"
          data-composer-input
          aria-label={`Message ${harnessLabel(session.harness)}`}
          placeholder={busy ? "Send a follow-up…" : `Message ${harnessLabel(session.harness)}…`}
          rows={1}
          value={text}
          disabled={disabled}
          onChange={(e) => {
            const next = e.target.value;
            setText(next);
            if (/^\/plan(\s|$)/i.test(next) && mode !== "plan") setMode("plan");
          }}
          onKeyDown={onKeyDown}
        />
        <div className="composer-toolbar">
          <button
            type="button"
            className="composer-mode-button"
            data-active={mode === "plan" || undefined}
            title="Review a plan before building"
            onClick={() => {
              setMode(mode === "plan" ? null : "plan");
              if (mode === "plan" && /^\/plan(\s|$)/i.test(text)) setText(text.replace(/^\/plan\s*/i, ""));
            }}
          >
            Plan
          </button>
          <span className="composer-spacer" />
          {busy && (
            <button type="button" className="composer-stop" aria-label="Stop" title="Stop" data-composer-stop onClick={() => void driver?.stopTurn(session.id)}>
              <Stop size={13} />
            </button>
          )}
          {(!busy || hasContent) && (
            <button
              type="button"
              className="composer-send"
              data-composer-send
              aria-label={buttonLabel(clickAction)}
              title={buttonTitle(busy, canSteer, interactiveClaude, preference)}
              disabled={disabled || !hasContent}
              onClick={() => submit(clickAction)}
            >
              <Send size={13} />
            </button>
          )}
        </div>
      </div>
    </div>
  );
});
