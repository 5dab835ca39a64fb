// Automations: definitions the user makes once that run by themselves, on a
// schedule or when an item appears in the inbox. The core stores them and
// arbitrates claims; this window finds what is due, claims it and carries the
// runs out in its own chats.

export * from "./types";
export * from "./client";
export * from "./schedules";
export { cronScheduleError, defaultCronText, describeCronSchedule, nextCronRunAt, weekdayNames } from "./cron";
export { createAutomationExecutor, harnessSessionTitle, reusableSession, RUN_NOT_STARTED, setAutomationRunNotifier, type AutomationExecutor, type AutomationRunNotice, type AutomationWindow } from "./executor";
export { claimInboxEventRuns, inboxEventKey, inboxEventTrigger, inboxTriggerMatches, matchInboxEventRuns, UNTRUSTED_ITEM_NOTE, type ClaimedEventRun, type EventItem } from "./inboxEvents";

import { bridgeWindowLabel } from "../bridge/core";
import { setInboxAppearedHandler } from "../inbox";
import { setAutomationRuns, windowTurnDriver } from "../turns";
import { currentRootActions, currentSessionHost, leafIds, onRootActionsChange, type RootActions } from "../workspace";
import { claimDueAutomationRuns } from "./client";
import { createAutomationExecutor, type AutomationExecutor, type AutomationWindow } from "./executor";
import { claimInboxEventRuns, type EventItem } from "./inboxEvents";
import type { ClaimedAutomationRun } from "./types";

/** The window's parts a run uses, over the mounted root's actions. */
export function automationWindowOf(root: RootActions): AutomationWindow {
  // Choosing the session's tab also makes its project the window's.
  const bringForward = (id: string) => {
    const tab = root.store.get().tabs.find((t) => leafIds(t.layout).includes(id));
    if (tab) root.tabs.activateTab(tab.id, id);
  };
  return {
    get host() {
      const host = currentSessionHost();
      if (!host) throw new Error("The workspace is not ready yet.");
      return host;
    },
    submit: (id, text, options) => windowTurnDriver()?.submitTurn(id, text, [], options) ?? false,
    placeSession: (session, show) => root.sessions.addSessionTab(session, show),
    focusSession: bringForward,
    // The sidebar's list is of the window's project: the run's tab is brought
    // forward first, so the list shown is the one holding the run.
    showSessions(id) {
      root.views.closeSurfaces();
      bringForward(id);
      root.sessionList?.show();
    },
  };
}

let executor: AutomationExecutor | null = null;

/** The executor of the mounted workspace root, for the Automations view's Run now. */
export const currentAutomationExecutor = (): AutomationExecutor | null => executor;

const ignore = (what: string) => (e: unknown) => console.warn(`[orvex] ${what}`, e);

/** Items that newly appeared in the inbox become event runs, once recovery of this start is done. */
export async function runInboxEventAutomations(items: readonly EventItem[]): Promise<void> {
  const exec = executor;
  if (!exec) return;
  try {
    await exec.recoverAutomationRunsOnce();
  } catch (e) {
    ignore("automation recovery")(e); // tried again later; the items still get their runs
  }
  let claimed;
  try {
    claimed = await claimInboxEventRuns(items);
  } catch (e) {
    return ignore("automation inbox events")(e);
  }
  for (const c of claimed) void exec.executeAutomationRun(c.automation, c.run, { prompt: c.prompt, linkedWorkItem: c.linkedWorkItem ?? null }).catch(ignore("automation event run"));
}

/**
 * While a workspace root is mounted, its window claims and runs the due
 * automations and the inbox's event runs. Runs a quit left open are taken up
 * by the first window of a start only ("main"): a later window would take the
 * runs another window is still carrying out for left over.
 */
export function installAutomations(): () => void {
  const bind = (root: RootActions | null) => {
    if (!root) {
      executor = null;
      setAutomationRuns(null);
      setInboxAppearedHandler(null);
      return;
    }
    const exec = createAutomationExecutor(automationWindowOf(root), Date.now(), bridgeWindowLabel() === "main");
    executor = exec;
    setAutomationRuns({
      recover: () => exec.recoverAutomationRunsOnce(),
      claimDue: (now) => claimDueAutomationRuns(now),
      launch: (claimed) => {
        const c = claimed as ClaimedAutomationRun;
        void exec.executeAutomationRun(c.automation, c.run).catch(ignore("automation run"));
      },
    });
    setInboxAppearedHandler((items) => void runInboxEventAutomations(items as unknown as EventItem[]));
  };
  const off = onRootActionsChange(bind);
  bind(currentRootActions());
  return () => {
    off();
    bind(null);
  };
}

export { AutomationsSurface, AutomationsTool, openAutomations, closeAutomations, automationsOpen } from "./surface";
export { automationTemplates, automationTemplateCategories, templatesInCategory, type AutomationTemplate } from "./templates";
