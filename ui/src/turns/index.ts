// The turns of a window's sessions: the driver every message goes through,
// the batching event queue and the message queue's operations. One driver
// per window, bound to the workspace root's session list while it is mounted.

import { currentSessionHost, onSessionHostChange } from "../workspace/sessionHost";
import { createTurnDriver, type TurnDriver } from "./driver";
import { resumeNow, watchResumeAtReset } from "./usageLimits";

export * from "./driver";
export * from "./messageQueue";
export { createSessionEventQueue, FOREGROUND_MS, BACKGROUND_MS, type SessionEventQueue, type FrameClock } from "./eventQueue";
export { firstLineTitle, RESUME_TEXT, NOTE_ONLY_TEXT } from "./prompts";
export { setTurnWorkspaceHooks, type TurnWorkspaceHooks } from "./workspaceHooks";
export * from "./sideQuestions";
export { dismissUsageLimit, resumeNow, setResumeAtReset, watchResumeAtReset, RESUME_AFTER_RESET_MS, type ResetClock } from "./usageLimits";

let driver: TurnDriver | null = null;
let driverHost: unknown = null;

/** The window's turn driver, while the workspace root is mounted. */
export function windowTurnDriver(): TurnDriver | null {
  const host = currentSessionHost();
  if (!host) return null;
  if (!driver || driverHost !== host) {
    driver?.dispose();
    driver = createTurnDriver(host);
    driverHost = host;
  }
  return driver;
}

onSessionHostChange((host) => {
  if (host || !driver) return;
  driver.dispose();
  driver = null;
  driverHost = null;
});

/**
 * Escape without modifiers stops the focused session's running turn on the
 * next tick, unless a handler took the key meanwhile, the key belongs to a
 * terminal or a text composition, or the focus moved.
 */
export function installEscapeToStop(target: Document = document): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || e.repeat || e.isComposing || e.ctrlKey || e.metaKey || e.altKey || e.shiftKey || e.defaultPrevented) return;
    if ((e.target as Element | null)?.closest?.(".orvex-terminal")) return;
    const host = currentSessionHost();
    const id = host?.focusedSessionId();
    if (!host || !id || !host.session(id)?.busy) return;
    setTimeout(() => {
      if (e.defaultPrevented || host.focusedSessionId() !== id) return;
      void windowTurnDriver()?.stopTurn(id);
    }, 0);
  };
  target.addEventListener("keydown", onKey);
  return () => target.removeEventListener("keydown", onKey);
}

/** Sessions with "Resume at reset" on resume by themselves while the window's session list is bound. */
export function installResumeAtReset(): () => void {
  let stop: (() => void) | null = null;
  const bind = (host: ReturnType<typeof currentSessionHost>) => {
    stop?.();
    stop = host
      ? watchResumeAtReset(host, (id) => {
          const d = windowTurnDriver();
          if (d) resumeNow(host, d, id);
        })
      : null;
  };
  bind(currentSessionHost());
  const off = onSessionHostChange(bind);
  return () => {
    off();
    stop?.();
  };
}
