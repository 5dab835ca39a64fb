// Orvos: the user's long-lived agents. The roster of them, the file layer of
// their folders (soul, memory, habits), the memory entry format, and the
// views on the rail, in their settings dialog and on the settings page,
// installed at start.

import { registerChatPersona } from "../chat";
import { setPickerOrvosSource, setRailTopSection } from "../projects";
import { registerSettingsPage } from "../settings";
import { setApprovalRelayHook, setTurnContextHook } from "../turns";
import { orvoChatPersona } from "./chatPersona";
import { answerRelayedApproval, startHabitScheduler } from "./habitRuns";
import { registerOrvoSessionTest } from "./roster";
import { onOrvoSessionHostChange, orvoSessionHost, type OrvoSessionHost } from "./session";
import { orvoTurnContext } from "./turnContext";
import { OrvoRailSection } from "./views/OrvoRail";
import { usePickerOrvosSource } from "./pickerSource";
import { OrvoChangesTab } from "./views/OrvoChangesTab";
import { setOrvoDetailsTab } from "./views/OrvoDetailsPanel";
import { OrvosSettingsPage } from "./views/OrvosSettingsPage";
import "./orvos.css";

export * from "./roster";
export * from "./files";
export * from "./memory";
export * from "./context";
export { orvoTurnContext } from "./turnContext";
export * from "./habits";
export {
  ALREADY_RESETTING,
  CONVERSATION_GONE,
  CONVERSATION_NOT_DELETED,
  ensureOrvoSession,
  openOrvoSession,
  orvoSessionHost,
  resetOrvoConversation,
  setOrvoSessionHost,
  type OrvoBlock,
  type OrvoChatSession,
  type OrvoLiveSession,
  type OrvoSessionHost,
  type OrvoTurnOutcome,
} from "./session";
export {
  habitRunOrvo,
  isHabitRun,
  recordHabitRunStartedSession,
  answerRelayedApproval,
  startHabitScheduler,
  resetHabitRunsForTests,
  runHabit,
  HABIT_CHECK_MS,
  RUN_POLL_MS,
  SCHEDULER_SLOT,
} from "./habitRuns";
export { OrvoPaging, shownBlocks, useOrvoTranscriptPaging, type LoadedPage } from "./paging";
export { orvoStartedSessionsOf, orvoStartedSessionState, placeOrvoStartedSessions, recordOrvoStartedSession, startedSessionsOfBlock, type OrvoStartedSessionState } from "./startedSessions";
export {
  closeOrvoSettings,
  deleteOrvoAfterAsking,
  newOrvo,
  onOrvoDetailsChange,
  openOrvo,
  openOrvoDetails,
  openOrvoSettings,
  orvoDetailsOpen,
  orvoDetailsTabRequest,
  orvoKeptText,
  setOrvoOpener,
  useOrvoDetailsOpen,
  useOrvoFiles,
  useOrvoRoster,
  type OrvoDetailsTab,
  type OrvoSettingsTab,
} from "./state";
export { OrvoRailList } from "./views/OrvoRail";
export { OrvoChatHeader, OrvoOverlays, useOrvoTitle } from "./views/OrvoChat";
export { orvoRailData, publishOrvoRailData, useOrvoRailData, type OrvoRailData } from "./railState";
export { OrvoDetailsPanel, orvoTabEmptyText, setOrvoDetailsTab, type OrvoDetailsTabProps, type OrvoTurnPanel } from "./views/OrvoDetailsPanel";
export {
  launchedSessionCache,
  nearestScrollContainer,
  useOrvoLaunches,
  type LaunchAgent,
  type LaunchFilters,
  type LiveLaunchSession,
} from "./launchedSessions";
export { LaunchedSessionList, type LaunchedSessionListProps } from "./views/LaunchedSessionList";
export { DocumentCard, DocumentList } from "./views/DocumentCard";
export { artifactOpener, documentCards, documentOpenLabel, setArtifactOpener, subscribeArtifactOpener } from "./documents";
export { orvoGreeting } from "./greeting";
export { LaunchedSessionPage, type LaunchedSessionPageProps } from "./views/LaunchedSessionPage";
export { OverviewBaseLayer, OverviewPageLayer, OverviewPageStack, PAGE_SLIDE_MS, type OverviewPage } from "./views/OverviewPageStack";
export { groupHabits, requestHabitCheck, runningHabits, setHabitRunning, useHabits } from "./habitsState";

let installed = false;

/**
 * Registers the orvo session test, the turn context, the relay of habit-run
 * approvals, the rail's orvo section, its part of the chat and the settings page; the habit
 * scheduler runs while the workspace gives its session host.
 */
export function installOrvos(): void {
  if (installed) return;
  installed = true;
  registerOrvoSessionTest();
  setTurnContextHook(orvoTurnContext);
  setApprovalRelayHook((sessionId, requestId, decision) => {
    const h = orvoSessionHost();
    return !!h && answerRelayedApproval(h, sessionId, requestId, decision);
  });
  let stopScheduler: (() => void) | null = null;
  const follow = (h: OrvoSessionHost | null) => {
    stopScheduler?.();
    stopScheduler = h ? startHabitScheduler(h) : null;
  };
  onOrvoSessionHostChange(follow);
  follow(orvoSessionHost());
  setRailTopSection(OrvoRailSection);
  setPickerOrvosSource(usePickerOrvosSource);
  registerChatPersona(orvoChatPersona);
  setOrvoDetailsTab("changes", OrvoChangesTab);
  registerSettingsPage("orvos", { component: OrvosSettingsPage });
}
