// The cards of the working agents panel: which sessions run or just
// finished, what each is doing, their order and their time texts.

import { displayTitle } from "./sessionList";

export interface AgentCard {
  id: string;
  cwd: string;
  title: string;
  harness: string;
  activity: string;
  needsApproval: boolean;
  finished: boolean;
  startedAt: number | null;
  durationMs?: number;
  finishedAt?: number;
}

interface Block {
  role: string;
  text?: string;
  sentAt?: number;
  draft?: boolean;
  approval?: { requestId?: string; decided?: string };
  tool?: { status?: string; title?: string };
  streaming?: boolean;
}

export interface WorkingSession {
  id: string;
  cwd: string;
  title?: string;
  harness: string;
  busy?: boolean;
  blocks: readonly Block[];
  pendingQuestion?: { title?: string; questions?: unknown };
  worktreeRemoved?: boolean;
  orchestrationLeadId?: string;
  inboxAsk?: unknown;
}

export interface FinishedRun {
  startedAt: number | null;
  finishedAt: number;
}

export const PANEL_MIN_CARDS = 2;
export const PANEL_VISIBLE_CARDS = 4;

function firstQuestion(q: { title?: string; questions?: unknown }): string {
  if (q.title) return q.title;
  const list = Array.isArray(q.questions) ? q.questions : [];
  const first = list[0] as { question?: unknown } | undefined;
  return typeof first?.question === "string" && first.question ? first.question : "Question";
}

function activityOf(s: WorkingSession): { activity: string; approval: boolean } {
  if (s.pendingQuestion) return { activity: firstQuestion(s.pendingQuestion), approval: true };
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i];
    if (b.approval && !b.approval.decided) return { activity: b.text || b.tool?.title || "Waiting for approval", approval: true };
    if (b.role === "handoff" && b.streaming) return { activity: "Preparing a handoff", approval: false };
    if (b.role === "tool" && (b.tool?.status === "in_progress" || b.tool?.status === "pending" || b.streaming)) return { activity: b.tool?.title || b.text || "Working", approval: false };
    if (b.role === "user") break;
  }
  return { activity: "Working", approval: false };
}

function lastUserStart(s: WorkingSession): number | null {
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i];
    if (b.role === "user" && !b.draft) return typeof b.sentAt === "number" ? b.sentAt : null;
  }
  return null;
}

/** The cards of running and just-finished sessions, in panel order. */
export function workingAgentCards(sessions: readonly WorkingSession[], finished: ReadonlyMap<string, FinishedRun>, dismissed: ReadonlySet<string>): AgentCard[] {
  const cards: AgentCard[] = [];
  for (const s of sessions) {
    if (s.inboxAsk || s.orchestrationLeadId || dismissed.has(s.id)) continue;
    const { activity, approval } = activityOf(s);
    const running = !s.worktreeRemoved && (!!s.busy || approval);
    const done = finished.get(s.id);
    if (!running && !done) continue;
    const base = { id: s.id, cwd: s.cwd, title: displayTitle(s), harness: s.harness };
    if (running) cards.push({ ...base, activity, needsApproval: approval, finished: false, startedAt: lastUserStart(s) });
    else if (done) {
      cards.push({
        ...base,
        activity: "Done",
        needsApproval: false,
        finished: true,
        startedAt: done.startedAt,
        finishedAt: done.finishedAt,
        durationMs: done.startedAt ? done.finishedAt - done.startedAt : undefined,
      });
    }
  }
  return cards.sort((a, b) => {
    if (a.needsApproval !== b.needsApproval) return a.needsApproval ? -1 : 1;
    if (a.finished !== b.finished) return a.finished ? 1 : -1;
    if (a.startedAt === null || b.startedAt === null) return a.startedAt === null ? (b.startedAt === null ? 0 : 1) : -1;
    return a.startedAt - b.startedAt;
  });
}

/** "{s}s", "{m}m {s}s", "{m}m", "{h}h {m}m", "{h}h"; at least 1 s. */
export function elapsedText(ms: number): string {
  const s = Math.max(1, Math.floor(ms / 1000));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return s % 60 ? `${m}m ${s % 60}s` : `${m}m`;
  const h = Math.floor(m / 60);
  return m % 60 ? `${h}h ${m % 60}m` : `${h}h`;
}

/** "Today", "Yesterday" or the short date, then ", " and the time as "3pm" or "3:05pm". */
export function finishTimeText(at: number, now: number, locale?: string): string {
  const d = new Date(at);
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const dayStart = new Date(at);
  dayStart.setHours(0, 0, 0, 0);
  const days = Math.round((today.getTime() - dayStart.getTime()) / 86_400_000);
  const day =
    days === 0
      ? "Today"
      : days === 1
        ? "Yesterday"
        : d.toLocaleDateString(locale, { month: "short", day: "numeric", ...(d.getFullYear() !== today.getFullYear() ? { year: "numeric" } : {}) });
  const h = d.getHours();
  const m = d.getMinutes();
  const hour = h % 12 === 0 ? 12 : h % 12;
  return `${day}, ${hour}${m ? ":" + String(m).padStart(2, "0") : ""}${h < 12 ? "am" : "pm"}`;
}
