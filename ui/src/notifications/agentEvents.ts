// A session's turn finished or it waits for the user: the center's item of
// the session, then a desktop notification when the preferences and the
// window's focus let one through, else the sound cue.

import { call } from "../lib/bridgeCall";
import { projectName } from "../lib/paths";
import { findModel } from "../harness/modelRegistry";
import { harnessLabel, titleWithoutHarnessPrefix } from "../harness/types";
import { parseAgentQuestions } from "../harness/questions";
import type { ChatState } from "../transcript/reducer";
import { addNotificationCenterItem, shortenNotificationBody } from "./center";
import type { ProjectNotificationState } from "../toasts";
import { categoryWindow, notificationProjectForPath, projectNotificationAllowed, readProjectPrefs, type NotificationCategory } from "./projectPrefs";
import { playCue, soundsEnabled } from "./sounds";

export type AgentSession = Pick<ChatState, "id" | "cwd" | "harness" | "model" | "blocks" | "pendingQuestion"> & {
  title: string;
  inboxAsk?: unknown;
  providerAccountId?: string;
};

export type AgentInputEvent = { kind: "approval" | "question"; requestId: string };

/** What the window tells the announcements: its switches, its focus and the names it shows. */
export interface AgentEventHost {
  desktopNotificationsEnabled(): boolean;
  permission(): string;
  windowFocused(): boolean;
  /** The account label to show when the agent tool has several accounts configured. */
  accountLabel?(session: AgentSession): string | null;
}

let host: AgentEventHost = {
  desktopNotificationsEnabled: () => false,
  permission: () => "granted",
  windowFocused: () => document.hasFocus(),
};

export function setAgentEventHost(next: AgentEventHost): void {
  host = next;
}

/** Whether a toast may show: the switch on, the user not already looking at the session, the permission given or not asked yet. */
export function shouldShowDesktopNotification(enabled: boolean, permission: string, windowFocused: boolean, sessionVisible: boolean): boolean {
  if (!enabled || (windowFocused && sessionVisible)) return false;
  return permission === "granted" || permission === "prompt";
}

export function agentSessionTitle(s: AgentSession): string {
  return titleWithoutHarnessPrefix(s.title, s.harness);
}

/** The last assistant text that is not blank, else "{tool} finished". */
export function finishedBody(s: AgentSession): string {
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i] as (typeof s.blocks)[number] & { reaction?: string };
    if (b.role !== "assistant") continue;
    if (b.text.trim() !== "") return shortenNotificationBody(b.text);
    if (typeof b.reaction === "string" && b.reaction !== "") return `Reacted ${b.reaction} to your message`;
  }
  return `${harnessLabel(s.harness)} finished`;
}

/** What a pending approval or question asks, shortened; the tool's own words when nothing names it. */
export function inputBody(s: AgentSession, event: AgentInputEvent): string {
  const tool = harnessLabel(s.harness);
  if (event.kind === "question") {
    const q = s.pendingQuestion?.requestId === event.requestId ? s.pendingQuestion : undefined;
    const text = q ? q.title?.trim() || parseAgentQuestions(q.questions)[0]?.prompt.trim() : "";
    return shortenNotificationBody(text || `${tool} has a question for you`);
  }
  const block = s.blocks.find((b) => b.approval?.requestId === event.requestId && !b.approval.decided);
  const text = block ? block.tool?.title?.trim() || block.text.trim() : "";
  return shortenNotificationBody(text ? `Approve: ${text}` : `${tool} needs your approval`);
}

const modelName = (id: string | undefined) => (id ? findModel(id)?.name || id : "");

async function toast(s: AgentSession, subtitle: string): Promise<boolean> {
  const body = [modelName(s.model), host.accountLabel?.(s) ?? ""].filter((x) => x !== "").join(" · ");
  try {
    await call("show_notification", { sessionId: s.id, title: `Orvex-Desktop · ${projectName(s.cwd)}`, subtitle, body, sound: soundsEnabled() });
    return true;
  } catch {
    return false;
  }
}

/** The center item (always the finished-turn body), then a toast with the event's body or the cue; a habit's post gives its own title. */
export async function announceAgentEvent(s: AgentSession, kind: "finished" | "input", visible: boolean, title?: string, input?: AgentInputEvent): Promise<void> {
  if (s.inboxAsk) return;
  const focused = host.windowFocused();
  const finished = finishedBody(s);
  const subtitle = kind === "input" && input ? inputBody(s, input) : finished;
  addNotificationCenterItem({
    key: `${s.id}:finished`,
    kind: "finished",
    title: title ?? agentSessionTitle(s),
    body: finished,
    cwd: s.cwd,
    harness: s.harness,
    model: s.model,
    sessionId: s.id,
    ...(focused && visible ? { seenOnDesktop: true } : {}),
  });
  const project = notificationProjectForPath(s.cwd);
  if (!project) return;
  const category: NotificationCategory = kind === "finished" ? "agentFinished" : "agentInput";
  const context = { projectId: project.id, category, occurredAt: Date.now() };
  const shown =
    projectNotificationAllowed(context) &&
    shouldShowDesktopNotification(host.desktopNotificationsEnabled(), host.permission(), focused, visible) &&
    (await toast(s, subtitle));
  if (!shown) playCue(kind === "finished" ? "turnFinished" : "inputRequested", context);
}

export const announceAgentFinished = (s: AgentSession, visible: boolean, title?: string) => announceAgentEvent(s, "finished", visible, title);
export const announceAgentInput = (s: AgentSession, event: AgentInputEvent, visible: boolean) => announceAgentEvent(s, "input", visible, undefined, event);

/** A toast click or "Open chat" names a session of this window: the window opens it. */
export const NOTIFICATION_CLICK_EVENT = "orvex:notification-click";
export const CENTER_OPEN_EVENT = "orvex:notification-center-open";

/** What the approval and question toasts need of the preferences of a folder's project. */
export function agentInputNoticeState(cwd: string): ProjectNotificationState | null {
  const project = notificationProjectForPath(cwd);
  if (!project) return null;
  const entry = readProjectPrefs()[project.id];
  if (!entry) return null;
  return { mutedUntilResumed: entry.mutedUntil === null, categoryOff: entry.disabled.includes("agentInput"), quietPoint: categoryWindow(project.id, "agentInput").after };
}
