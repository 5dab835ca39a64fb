// Running a CI repair from the Checks tab: the chats offered, the checks on
// the chosen chat (its folder, not busy, not an Ask or orchestration lead),
// a new chat linked to the pull request when none is chosen, and the turn
// that carries the repair prompt, recorded in the CI repair list.

import { startCiRepair, type RepairEnd } from "../github";
import { pathKey } from "../lib/paths";
import { windowTurnDriver } from "../turns";
import type { ciRepairPrompt } from "../transcript/turnPrompts";
import { workItemFromInboxItem } from "../workItems";
import { currentRootActions, currentSessionHost, leadsOrchestrationRun, newSession, tabOfSession, type Session } from "../workspace";
import { closeInbox } from "./shown";
import type { InboxItem } from "./aggregate";

export const NEEDS_PROJECT = "Choose a local project for this PR first.";
export const CHOOSE_PROJECT_CHAT = "Choose a chat from this project.";
export const CHAT_BUSY = "This chat is busy. Choose another chat or start a new one.";

export type RepairPrompt = ReturnType<typeof ciRepairPrompt>;

export interface RepairSession {
  id: string;
  title: string;
  cwd: string;
  archived?: boolean;
  orchestrationLead?: boolean;
}

/** The chats a repair may run in: of the item's folder, not archived, not leading an orchestration, no Ask. */
export function repairSessionsFor(item: InboxItem, sessions: readonly Session[]): RepairSession[] {
  if (!item.projectPath) return [];
  const folder = pathKey(item.projectPath);
  return sessions
    .filter((s) => !s.inboxAsk && !leadsOrchestrationRun(s) && !(s as { archived?: boolean }).archived && pathKey(s.cwd) === folder)
    .map((s) => ({ id: s.id, title: s.title, cwd: s.cwd }));
}

const endOf = (status: string): RepairEnd => (status === "completed" ? "completed" : status === "cancelled" ? "cancelled" : "failed");

/** Starts the repair in the chosen chat or a new one; opens the chat. Fails with the texts above. */
export async function runCiRepair(item: InboxItem, prompt: RepairPrompt, chosenId: string | null): Promise<void> {
  const folder = item.projectPath;
  if (!folder) throw new Error(NEEDS_PROJECT);
  const host = currentSessionHost();
  const root = currentRootActions();
  const driver = windowTurnDriver();
  if (!host || !root || !driver) throw new Error("Orvex could not start this chat");
  let session: Session;
  if (chosenId) {
    const chosen = host.session(chosenId);
    if (!chosen || chosen.inboxAsk || leadsOrchestrationRun(chosen) || pathKey(chosen.cwd) !== pathKey(folder)) throw new Error(CHOOSE_PROJECT_CHAT);
    if (chosen.busy) throw new Error(CHAT_BUSY);
    session = chosen;
  } else {
    const focused = host.focusedSessionId();
    const like = focused ? host.session(focused) : undefined;
    session = newSession({ cwd: folder, harness: like?.harness, model: like?.model, runtimeMode: like?.runtimeMode, modelSettings: like?.modelSettings });
    session.title = `Fix CI #${item.number}: ${item.title}`;
    const linked = workItemFromInboxItem(item);
    if (linked) session.linkedWorkItem = linked;
    root.sessions.showNewSession(session);
  }
  const id = session.id;
  await startCiRepair(prompt.target, folder, id, (onEnd) => driver.submitTurn(id, prompt.text, [], { ciContext: prompt.prompt, onSettled: (o) => onEnd(endOf(o.status)) }));
  if (chosenId) openChat(id);
  closeInbox();
}

/** Brings an existing chat forward: its tab when it has one, else a tab of its own. */
export function openChat(id: string): void {
  const root = currentRootActions();
  if (!root) return;
  const st = root.store.get();
  const tab = tabOfSession(st.tabs, st.sessions, id);
  if (tab) root.tabs.activateTab(tab.id, id);
  else {
    const s = st.sessions.find((x) => x.id === id);
    if (s) root.sessions.showNewSession(s);
  }
  closeInbox();
}
