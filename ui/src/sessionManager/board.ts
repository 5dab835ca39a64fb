// The session board's front-end half: the card each conversation's live
// state gives, the lane and tag a card shows under, and the window's one
// copy of the stored board. Every board command of the window runs through
// one operation chain; a sync overtaken by a newer sync or an explicit
// status does nothing, and a card is saved only when its text changes.

import { bridgeWindowLabel } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import type { BoardLane, TagTone } from "../pickers";
import { draftBlockOf } from "../turns";
import type { Session } from "../workspace";

export const BOARD_STATUSES = ["todo", "in_progress", "needs_attention", "blocked", "done", "stopped"] as const;
export type BoardStatus = (typeof BOARD_STATUSES)[number];

export interface SessionBoardCard {
  sessionId: string;
  runId: string;
  title: string;
  cwd: string;
  harness: string;
  model: string;
  status: BoardStatus;
  reason?: string;
  branch?: string;
  queuedCount: number;
  updatedAt: number;
  hiddenRunId?: string;
  /** Started by an automation; never stored. */
  automation?: boolean;
}

export const LANES: readonly { id: BoardLane; label: string }[] = [
  { id: "draft", label: "Draft" },
  { id: "in_progress", label: "In progress" },
  { id: "needs_attention", label: "Needs attention" },
  { id: "done", label: "Done" },
];

export const REASON = {
  permission: "Waiting for your permission",
  answer: "Waiting for your answer",
  usageLimit: "The provider reached its usage limit",
  queueReview: "The queue needs review",
  background: "Background work is running",
  queued: "Messages are queued",
  draft: "Draft ready to send",
  interrupted: "Previous run was interrupted; review the session",
  noResult: "Earlier run has no recorded result; review the session",
  stopped: "Stopped by you",
} as const;

export const BOARD_UNAVAILABLE = "Board storage is unavailable";

export const isBoardStatus = (value: unknown): value is BoardStatus => typeof value === "string" && (BOARD_STATUSES as readonly string[]).includes(value);

export function laneOf(card: Pick<SessionBoardCard, "status" | "reason">): BoardLane {
  switch (card.status) {
    case "todo":
      return card.reason === REASON.queued ? "in_progress" : "draft";
    case "in_progress":
      return "in_progress";
    case "needs_attention":
    case "blocked":
      return "needs_attention";
    default:
      return "done";
  }
}

export function blockedLabel(reason: string | undefined): string {
  switch (reason) {
    case REASON.usageLimit:
    case "The provider reached its usage limit. Review the notice, then resume the queue.":
      return "Usage limit";
    case "The current turn could not be stopped. Review it before resuming the queue.":
    case REASON.queueReview:
      return "Queue held";
    case REASON.interrupted:
      return "Interrupted";
    case REASON.noResult:
      return "Review";
    default:
      return "Failed";
  }
}

export function tagOf(card: Pick<SessionBoardCard, "status" | "reason">): { label: string; tone: TagTone } {
  switch (card.status) {
    case "todo":
      return card.reason === REASON.queued ? { label: "Queued", tone: "working" } : { label: "Draft", tone: "draft" };
    case "in_progress":
      return { label: "Working…", tone: "working" };
    case "needs_attention":
      return { label: card.reason === REASON.permission ? "Permission" : "Question", tone: "attention" };
    case "blocked":
      return { label: blockedLabel(card.reason), tone: "attention" };
    case "done":
      return { label: "Done", tone: "done" };
    default:
      return { label: "Stopped", tone: "muted" };
  }
}

// ---- derivation ------------------------------------------------------------------------

/** Line breaks made LF, control characters but tab and LF removed, cut to `max` code points. */
export function cleanBoardText(text: string, max: number): string {
  // eslint-disable-next-line no-control-regex
  const clean = text.replace(/\r\n?/g, "\n").replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/g, "");
  return [...clean].slice(0, max).join("");
}

const isActive = (s: Session) => !!s.busy || !!s.worktreePreparing || !!s.backgroundTasks?.length;

/** The run a conversation is on: its last user message (a draft one as "draft:" + id), or none. */
export function currentRunId(s: Session): string | undefined {
  const users = s.blocks.filter((b) => b.role === "user");
  if (!users.length) return undefined;
  let block = users[users.length - 1];
  if (isActive(s)) block = [...users].reverse().find((b) => !b.draft) ?? block;
  return block.draft ? `draft:${block.id}` : block.id;
}

/** Conversations holding only an unsent prompt: what a Todo is. */
export function isUnsentDraftSession(s: Session): boolean {
  return (
    !!draftBlockOf(s) &&
    !isActive(s) &&
    !s.pendingSwitch &&
    !s.providerSessionId &&
    !s.orchestrationLeadId &&
    !s.ephemeral &&
    !s.inboxAsk &&
    !s.worktreeRemoved &&
    s.blocks.every((b) => b.role === "user" && b.draft)
  );
}

const comparable = (c: SessionBoardCard) => JSON.stringify({ ...c, updatedAt: 0 });

/** The card a conversation's state gives; `force` makes one for a run the store has not seen. */
export function deriveBoardCard(s: Session, stored: SessionBoardCard | undefined, now: number, force = false): SessionBoardCard | null {
  const runId = currentRunId(s);
  if (!runId || s.ephemeral || s.inboxAsk) return null;
  const sameRun = !!stored && stored.runId === runId;
  let status: BoardStatus = sameRun ? stored!.status : "todo";
  let reason: string | undefined = sameRun ? stored!.reason : undefined;
  const active = isActive(s);
  const turnIndex = s.blocks.map((b) => b.role === "user" && !b.draft).lastIndexOf(true);
  const turnBlock = turnIndex >= 0 ? s.blocks[turnIndex] : undefined;
  const errorNotice = [...s.blocks.slice(turnIndex + 1)].reverse().find((b) => b.notice === "error");
  const unanswered = s.blocks.some((b) => b.approval && !b.approval.decided);
  const queued = s.queuedMessages?.length ?? 0;
  const holdReason = typeof s.queueHoldReason === "string" && s.queueHoldReason ? s.queueHoldReason : undefined;

  if (sameRun && stored!.status === "stopped" && !active && !s.blocks.some((b) => b.draft)) status = "stopped";
  else if (unanswered || s.pendingQuestion || s.pendingForm) {
    status = "needs_attention";
    reason = unanswered ? REASON.permission : REASON.answer;
  } else if (s.usageLimit || holdReason || s.queueStatus === "held" || errorNotice) {
    status = "blocked";
    reason = holdReason ?? (s.usageLimit ? REASON.usageLimit : errorNotice ? errorNotice.text : REASON.queueReview);
  } else if (active) {
    status = "in_progress";
    reason = s.backgroundTasks?.length ? REASON.background : undefined;
  } else if (queued && s.queueStatus !== "paused") {
    status = "todo";
    reason = REASON.queued;
  } else if (draftBlockOf(s)) {
    status = "todo";
    reason = REASON.draft;
  } else if (sameRun && stored!.status === "in_progress") {
    status = "blocked";
    reason = REASON.interrupted;
  } else if (!force && (!stored || !sameRun || (stored.status === "blocked" && stored.reason === REASON.noResult))) {
    return null;
  }

  const title = cleanBoardText(s.title.trim().replace(/\s+/g, " "), 200) || "New session";
  const modelText = turnBlock?.turnModel?.name || turnBlock?.turnModel?.id || s.model || "Unknown model";
  const card: SessionBoardCard = {
    sessionId: s.id,
    runId,
    title,
    cwd: s.cwd,
    harness: turnBlock?.turnModel?.harness || s.harness,
    model: cleanBoardText(modelText, 128) || "Unknown model",
    status,
    queuedCount: queued,
    updatedAt: stored?.updatedAt ?? now,
  };
  if (reason) card.reason = cleanBoardText(reason, 2000);
  if (s.branch) card.branch = cleanBoardText(s.branch, 128);
  if (stored?.hiddenRunId !== undefined) card.hiddenRunId = stored.hiddenRunId;
  if (s.automationId) card.automation = true;
  if (!stored || comparable(card) !== comparable(stored)) card.updatedAt = now;
  return card;
}

/** The cards not hidden for their current run, most recently changed first. */
export function visibleBoardCards(cards: readonly SessionBoardCard[]): SessionBoardCard[] {
  return cards.filter((c) => c.hiddenRunId !== c.runId).sort((a, b) => b.updatedAt - a.updatedAt || a.sessionId.localeCompare(b.sessionId));
}

// ---- the window's board client ---------------------------------------------------------

export interface BoardSnapshot {
  cards: readonly SessionBoardCard[];
  ready: boolean;
  error: string | null;
}

const HIDE_BATCH = 1000;
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function readCard(raw: unknown): SessionBoardCard | null {
  if (!raw || typeof raw !== "object") return null;
  const c = raw as Record<string, unknown>;
  if (typeof c.sessionId !== "string" || typeof c.runId !== "string" || !isBoardStatus(c.status)) return null;
  return { ...(c as unknown as SessionBoardCard), queuedCount: Number(c.queuedCount) || 0, updatedAt: Number(c.updatedAt) || 0 };
}
const readCards = (list: unknown): SessionBoardCard[] => (Array.isArray(list) ? list.map(readCard).filter((c): c is SessionBoardCard => !!c) : []);

interface MemoEntry {
  session: Session;
  blocks: Session["blocks"];
  count: number;
  card: SessionBoardCard | undefined;
}

export interface BoardClient {
  snapshot(): BoardSnapshot;
  subscribe(listener: () => void): () => void;
  reload(): Promise<void>;
  sync(sessions: readonly Session[]): Promise<void>;
  setStatus(session: Session, status: BoardStatus, reason?: string): Promise<void>;
  remove(sessionId: string): Promise<void>;
  hide(cards: readonly Pick<SessionBoardCard, "sessionId" | "runId">[], hidden?: boolean): Promise<void>;
  /** Runs an operation on the chain, after loading the board when it is not ready. */
  run<T>(operation: () => Promise<T>): Promise<T>;
}

/** One window's board copy. `isMainWindow` decides whether the first load marks live runs interrupted. */
export function createBoardClient(options: { now?: () => number; isMainWindow?: () => boolean } = {}): BoardClient {
  const now = options.now ?? Date.now;
  const isMainWindow = options.isMainWindow ?? (() => bridgeWindowLabel() === "main");
  let cards: SessionBoardCard[] = [];
  let ready = false;
  let error: string | null = null;
  let loading: Promise<void> | null = null;
  let chain: Promise<unknown> = Promise.resolve();
  let generation = 0;
  let snap: BoardSnapshot = { cards, ready, error };
  const listeners = new Set<() => void>();
  const memo = new Map<string, MemoEntry>();

  const notify = () => {
    snap = { cards, ready, error };
    for (const l of [...listeners]) l();
  };
  const put = (card: SessionBoardCard) => {
    cards = [...cards.filter((c) => c.sessionId !== card.sessionId), card];
  };
  const cardOf = (id: string) => cards.find((c) => c.sessionId === id);

  async function save(card: SessionBoardCard): Promise<SessionBoardCard> {
    const { automation, ...stored } = card;
    const saved = readCard(await call("session_board_upsert", { card: stored })) ?? stored;
    const back = automation ? { ...saved, automation } : saved;
    put(back);
    return back;
  }

  async function loadOnce(): Promise<void> {
    try {
      let list = readCards(await call("session_board_list"));
      if (!ready && isMainWindow()) {
        // Runs that were working when the program last stopped show as interrupted.
        const out: SessionBoardCard[] = [];
        for (const c of list) {
          if (c.status !== "in_progress") out.push(c);
          else out.push(readCard(await call("session_board_upsert", { card: { ...c, status: "blocked", reason: REASON.interrupted, updatedAt: now() } })) ?? c);
        }
        list = out;
      }
      const automated = new Set(cards.filter((c) => c.automation).map((c) => c.sessionId));
      cards = list.map((c) => (automated.has(c.sessionId) ? { ...c, automation: true } : c));
      ready = true;
      error = null;
    } catch (e) {
      error = errorText(e);
    }
    notify();
  }

  function load(): Promise<void> {
    loading ??= loadOnce().finally(() => {
      loading = null;
    });
    return loading;
  }

  function run<T>(operation: () => Promise<T>): Promise<T> {
    const result = chain.then(async () => {
      if (!ready) await load();
      if (!ready) throw new Error(error || BOARD_UNAVAILABLE);
      try {
        const value = await operation();
        error = null;
        notify();
        return value;
      } catch (e) {
        error = errorText(e);
        notify();
        throw e;
      }
    });
    chain = result.catch(() => undefined);
    return result;
  }

  return {
    snapshot: () => snap,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    reload() {
      const result = chain.then(load);
      chain = result.catch(() => undefined);
      return result;
    },
    run,
    sync(sessions) {
      const mine = ++generation;
      return run(async () => {
        if (mine !== generation) return;
        const ids = new Set<string>();
        for (const s of sessions) {
          ids.add(s.id);
          const before = cardOf(s.id);
          const m = memo.get(s.id);
          if (m && m.session === s && m.blocks === s.blocks && m.count === s.blocks.length && m.card === before) continue;
          const card = deriveBoardCard(s, before, now());
          if (card && (!before || JSON.stringify(card) !== JSON.stringify(before))) await save(card);
          memo.set(s.id, { session: s, blocks: s.blocks, count: s.blocks.length, card: cardOf(s.id) });
        }
        for (const id of [...memo.keys()]) if (!ids.has(id)) memo.delete(id);
      });
    },
    setStatus(session, status, reason) {
      ++generation;
      return run(async () => {
        const card = deriveBoardCard(session, cardOf(session.id), now(), true);
        if (!card) return;
        const text = reason ? cleanBoardText(reason, 2000) : "";
        const next: SessionBoardCard = { ...card, status, updatedAt: now() };
        if (text) next.reason = text;
        else delete next.reason;
        await save(next);
      });
    },
    remove(sessionId) {
      return run(async () => {
        await call("session_board_remove", { sessionId });
        memo.delete(sessionId);
        cards = cards.filter((c) => c.sessionId !== sessionId);
      });
    },
    hide(list, hidden = true) {
      return run(async () => {
        for (let i = 0; i < list.length; i += HIDE_BATCH) {
          const slice = list.slice(i, i + HIDE_BATCH).map((c) => ({ sessionId: c.sessionId, runId: c.runId }));
          const board = readCards(await call("session_board_hide", { cards: slice, hidden }));
          const automated = new Set(cards.filter((c) => c.automation).map((c) => c.sessionId));
          cards = board.map((c) => (automated.has(c.sessionId) ? { ...c, automation: true } : c));
        }
      });
    },
  };
}
