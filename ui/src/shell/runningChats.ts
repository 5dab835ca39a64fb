// Which chats are still running when Orvex quits, which of them come back
// at the next start, and the texts of the quit warning.

import { finishTurn, type ChatState, type TranscriptBlock } from "../transcript/reducer";

export const INTERRUPT_NOTICE = "Turn interrupted when Orvex quit.";
export const RESUME_PROMPT = "Continue from where you left off.";

export interface ChatBlock {
  role: string;
  text?: string;
  // The transcript records a decision as its text ("allow", "cancelled", ...).
  approval?: { decided?: boolean | string } | null;
}

export interface ChatSession {
  id: string;
  cwd: string;
  busy?: boolean;
  pendingQuestion?: unknown;
  blocks: ChatBlock[];
  worktreeRemoved?: boolean;
  inboxAsk?: unknown;
  providerSessionId?: string | null;
}

// A tab's layout: a leaf shows one session, a split holds children in order.
export type TabLayout = { sessionId: string } | { children: TabLayout[] };
export interface ChatTab {
  layout: TabLayout;
}

export interface ResumeEntry {
  sessionId: string;
  cwd: string;
}

export function isChatRunning(s: ChatSession): boolean {
  if (s.worktreeRemoved) return false;
  if (s.busy) return true;
  if (s.blocks.some((b) => b.approval != null && !b.approval.decided)) return true;
  return s.pendingQuestion !== undefined && s.pendingQuestion !== null;
}

export function anyChatRunning(sessions: ChatSession[]): boolean {
  return sessions.some(isChatRunning);
}

export function isResumableChat(s: ChatSession): boolean {
  return !s.worktreeRemoved && s.cwd !== "~" && s.blocks.some((b) => b.role === "user");
}

function leafIds(layout: TabLayout, out: string[]): void {
  if ("sessionId" in layout) out.push(layout.sessionId);
  else for (const child of layout.children) leafIds(child, out);
}

// Tabs first (tab order, leaves depth-first), then the list; each once.
export function chatsToResume(sessions: ChatSession[], tabs: ChatTab[]): ResumeEntry[] {
  const byId = new Map(sessions.map((s) => [s.id, s] as const));
  const order: string[] = [];
  for (const tab of tabs) leafIds(tab.layout, order);
  for (const s of sessions) order.push(s.id);
  const added = new Set<string>();
  const out: ResumeEntry[] = [];
  for (const id of order) {
    const s = byId.get(id);
    if (!s || s.inboxAsk || added.has(id)) continue;
    if (!isChatRunning(s) || !isResumableChat(s)) continue;
    added.add(id);
    out.push({ sessionId: s.id, cwd: s.cwd });
  }
  return out;
}

export function quitConfirmText(n: number): string {
  if (n === 1) return "1 chat is still running. Quit anyway? It will resume when you reopen Orvex.";
  return `${n} chats are still running. Quit anyway? They will resume when you reopen Orvex.`;
}

export function endsWithInterruptNotice(s: ChatSession): boolean {
  const last = s.blocks[s.blocks.length - 1];
  return last !== undefined && last.role === "system" && last.text === INTERRUPT_NOTICE;
}

export function canResumeAfterQuit(s: ChatSession): boolean {
  return !s.worktreeRemoved && !!s.providerSessionId && !s.busy && endsWithInterruptNotice(s);
}

export function resumeListKey(list: ResumeEntry[]): string {
  return list.map((e) => e.sessionId).join("\n");
}

// `seen`: a non-empty list has been computed before.
export function shouldStoreResumeList(key: string, list: ResumeEntry[], previousKey: string | null, seen: boolean): boolean {
  if (key === previousKey) return false;
  if (list.length === 0 && !seen) return false;
  return true;
}

const RUNNING_TOOL = new Set(["in_progress", "pending", "running"]);

function newId(): string {
  return typeof crypto !== "undefined" && crypto.randomUUID ? crypto.randomUUID() : Math.random().toString(36).slice(2);
}

// Undecided approval blocks dropped; every block still streaming or with a
// running tool finished, its tool cancelled, its approval kept only if decided.
function finishUnfinishedBlocks(blocks: TranscriptBlock[]): TranscriptBlock[] {
  const out: TranscriptBlock[] = [];
  for (const b of blocks) {
    const undecided = !!b.approval && !b.approval.decided;
    if (undecided && b.role === "approval") continue;
    const runningTool = !!b.tool && (b.streaming || RUNNING_TOOL.has(String(b.tool.status ?? "")));
    if (!undecided && !runningTool && !b.streaming) {
      out.push(b);
      continue;
    }
    const next: TranscriptBlock = { ...b, streaming: false };
    if (b.tool && (runningTool || undecided)) next.tool = { ...b.tool, status: "cancelled" };
    if (undecided) delete next.approval;
    out.push(next);
  }
  return out;
}

/** The chat as it is saved when Orvex quits mid-turn: closed out, with the notice once. */
export function markChatInterrupted(session: ChatState): ChatState {
  const stopped = finishTurn(session);
  const closed: ChatState = { ...stopped, blocks: finishUnfinishedBlocks(stopped.blocks), busy: false };
  if (endsWithInterruptNotice(closed)) return closed;
  const notice: TranscriptBlock = { id: newId(), role: "system", text: INTERRUPT_NOTICE, notice: "interrupt" };
  return { ...closed, blocks: [...closed.blocks, notice] };
}

export interface SessionTab {
  id: string;
  layout: { sessionId: string };
}

export interface RestoredWorkspace<S> {
  sessions: S[];
  tabs: SessionTab[];
  activeTabId: string;
  projectCwd: string;
}

/** A workspace of the in-flight chats: one tab each, in order, the first active. */
export function workspaceFromSessions<S extends Pick<ChatSession, "id" | "cwd" | "inboxAsk">>(
  sessions: S[],
): RestoredWorkspace<S> | null {
  const kept = sessions.filter((s) => !s.inboxAsk);
  if (kept.length === 0) return null;
  const tabs = kept.map((s) => ({ id: newId(), layout: { sessionId: s.id } }));
  return { sessions: kept, tabs, activeTabId: tabs[0].id, projectCwd: kept[0].cwd };
}
