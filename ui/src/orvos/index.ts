// Orvos: the user's long-lived agents. The roster of them, the file layer of
// their folders (soul, memory, habits), the memory entry format, and the
// views on the rail, in their settings dialog and on the settings page,
// installed at start.

import { setRailTopSection } from "../projects";
import { registerSettingsPage } from "../settings";
import { setTurnContextHook } from "../turns";
import { registerOrvoSessionTest } from "./roster";
import { orvoTurnContext } from "./turnContext";
import { OrvoRailSection } from "./views/OrvoRail";
import { OrvosSettingsPage } from "./views/OrvosSettingsPage";
import "./orvos.css";

export * from "./roster";
export * from "./files";
export * from "./memory";
export * from "./context";
export { orvoTurnContext } from "./turnContext";
export * from "./habits";
export { ensureOrvoSession, resetOrvoConversation, setOrvoSessionHost, type OrvoChatSession, type OrvoSessionHost } from "./session";
export { OrvoPaging, shownBlocks, useOrvoTranscriptPaging, type LoadedPage } from "./paging";
export { appActionOf, orvoStartedSessionsOf, recordOrvoStartedSession, startedSessionsOfBlock } from "./startedSessions";
export { closeOrvoSettings, newOrvo, openOrvo, openOrvoDetails, openOrvoSettings, setOrvoOpener, useOrvoFiles, useOrvoRoster, type OrvoSettingsTab } from "./state";
export { OrvoRailList } from "./views/OrvoRail";
export { setOrvoDetailsTab, type OrvoDetailsTab, type OrvoDetailsTabProps } from "./views/OrvoDetailsPanel";
export { groupHabits, requestHabitCheck, runningHabits, setHabitRunning, useHabits } from "./habitsState";

let installed = false;

/** Registers the orvo session test, the turn context, the rail's orvo section and the settings page. */
export function installOrvos(): void {
  if (installed) return;
  installed = true;
  registerOrvoSessionTest();
  setTurnContextHook(orvoTurnContext);
  setRailTopSection(OrvoRailSection);
  registerSettingsPage("orvos", { component: OrvosSettingsPage });
}
