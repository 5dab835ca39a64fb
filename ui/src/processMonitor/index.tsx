// The process monitor: the bottom bar's reading of what Orvex and everything
// it started use, with stop controls and a pressure watcher, shown only while
// Settings → Experimentation → "Process monitor" is on; and that settings page.

import { useSyncExternalStore } from "react";
import { hasBridge } from "../bridge/core";
import { closeAllPages } from "../browser";
import { isInteractiveIdle, parkInteractiveSession } from "../claudeInteractive";
import { dispatchStop } from "../harness/client";
import { prefs } from "../lib/preferences";
import { registerSettingsPage } from "../settings";
import { registerFooterStart } from "../usage";
import { currentSessionHost, parkedViews } from "../workspace";
import type { MonitorHost, MonitorSession } from "./state";
import { ExperimentationPage } from "./views/ExperimentationPage";
import { ProcessMonitor } from "./views/ProcessMonitor";

export * from "./state";
export { ExperimentationPage, settleIdleMinutes } from "./views/ExperimentationPage";

const host: MonitorHost = {
  sessions: () => (currentSessionHost()?.sessions() ?? []) as readonly MonitorSession[],
  stopSession: (session) => dispatchStop(session.harness, session.id),
  interactiveIdle: isInteractiveIdle,
  park: (sessionId) => parkInteractiveSession(sessionId, 0, true),
  closeBrowserPages: closeAllPages,
  onPressure: (on) => parkedViews.setPressure(on),
};

function FooterMonitor() {
  const on = useSyncExternalStore(
    (l) => prefs.processMonitor.subscribe(() => l()),
    () => prefs.processMonitor.load(),
  );
  if (!on || !currentSessionHost()) return null;
  return <ProcessMonitor host={host} />;
}

/** Puts the Experimentation page in the settings and the monitor first in the chat footers. */
export function installProcessMonitor(): void {
  registerSettingsPage("experimentation", { component: ExperimentationPage });
  if (hasBridge()) registerFooterStart(FooterMonitor);
}
