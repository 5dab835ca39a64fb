// Which window this page is, and whether it is the one that resumes and
// writes the stored workspace.

import { bridgeWindowLabel } from "../bridge/core";

/** This window's label ("main", "window-2", ...), as the bridge gives it. */
export const windowLabel = bridgeWindowLabel;

/**
 * The one window that resumes and writes the stored workspace: "main", or,
 * when the program runs for automation, the window the driver controls
 * (the hidden "main" then stays out of it).
 */
export function isStoredWorkspaceWindow(): boolean {
  if (typeof window !== "undefined" && window.__ORVEX__?.automationRun) return typeof navigator !== "undefined" && navigator.webdriver === true;
  return windowLabel() === "main";
}
