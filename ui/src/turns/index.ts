// The turns of a window's sessions: the driver every message goes through,
// the batching event queue and the message queue's operations. One driver
// per window, bound to the workspace root's session list while it is mounted.

import { currentSessionHost, onSessionHostChange } from "../workspace/sessionHost";
import { createTurnDriver, type TurnDriver } from "./driver";

export * from "./driver";
export * from "./messageQueue";
export { createSessionEventQueue, FOREGROUND_MS, BACKGROUND_MS, type SessionEventQueue, type FrameClock } from "./eventQueue";
export { firstLineTitle, RESUME_TEXT, NOTE_ONLY_TEXT } from "./prompts";
export { setTurnWorkspaceHooks, type TurnWorkspaceHooks } from "./workspaceHooks";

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
