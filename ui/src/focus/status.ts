// What Focus shows about its chats: the chat's label and status tag, the
// project groups' dots, the board cards it reads, and the chats the add-chat
// menu offers to continue.

import { useEffect, useSyncExternalStore } from "react";
import { isSessionWorking, type PaneStatus, type PaneStatusSource } from "../lib/paneRing";
import { pathKey, projectName } from "../lib/paths";
import { booleanPreference } from "../lib/preferences";
import { modelShortLabel, titleWithoutHarness, type BoardCardRecord, type BoardLane, type PickerItem, type TagTone } from "../pickers";

export const focusGroupByProject = booleanPreference("orvex.focusGroupByProject.v1", false, "orvex:focus-group-by-project-change");

export interface StatusTagValue {
  label: string;
  tone: TagTone;
  /** The board card's reason, as the tag's tooltip. */
  reason?: string;
}

/** A board card as Focus reads it: the record with its lane and the tag the board gives it. */
export interface FocusCard extends BoardCardRecord {
  lane: BoardLane;
  tag: StatusTagValue;
}

/** One chat of Focus, as the root describes it. */
export interface FocusChat {
  id: string;
  title: string;
  harness?: string;
  cwd: string;
  /** The session's AI label, when labels are on and it has one. */
  aiLabel?: string;
  /** Whether the window holds the chat's session record. */
  loaded: boolean;
  tag: StatusTagValue | null;
  paneStatus: PaneStatus;
}

export function chatLabel(chat: FocusChat | undefined): string {
  if (!chat) return "Chat";
  if (chat.aiLabel) return chat.aiLabel;
  const title = chat.harness ? titleWithoutHarness(chat.title, chat.harness) : chat.title;
  return title.trim() || (chat.loaded ? "New session" : "Chat");
}

/** The latest card of each session (greatest `updatedAt`). */
export function latestCards(cards: readonly FocusCard[]): Map<string, FocusCard> {
  const out = new Map<string, FocusCard>();
  for (const c of cards) {
    const had = out.get(c.sessionId);
    if (!had || (c.updatedAt ?? 0) > (had.updatedAt ?? 0)) out.set(c.sessionId, c);
  }
  return out;
}

export interface FocusStatusSource extends PaneStatusSource {
  worktreeRemoved?: boolean;
}

/** A chat's status tag: the session's own need or work first, then its board card's tag. */
export function focusStatusTag(session: FocusStatusSource | null, card: FocusCard | undefined): StatusTagValue | null {
  if (session) {
    if (!session.worktreeRemoved && session.blocks.some((b) => b.approval && !b.approval.decided)) return { label: "Permission", tone: "attention" };
    if (!session.worktreeRemoved && session.pendingQuestion) return { label: "Question", tone: "attention" };
    if (isSessionWorking(session)) return { label: "Working…", tone: "working" };
  }
  if (!card || card.status === "in_progress") return null;
  return { ...card.tag, reason: card.reason };
}

/** A project group's dot: attention wins; "done" when nothing works and some chat is done. */
export function groupDot(chats: ReadonlyArray<FocusChat | undefined>): "attention" | "done" | null {
  const tones = chats.map((c) => c?.tag?.tone);
  if (tones.includes("attention")) return "attention";
  if (!chats.some((c) => c?.tag?.label === "Working…") && tones.includes("done")) return "done";
  return null;
}

export function groupName(cwd: string): string {
  return cwd ? projectName(cwd) : "Other";
}

/** The tooltip of a project tab: "{name}, {n} chat(s)", then ", working" and the dot's words. */
export function groupTooltip(name: string, chats: ReadonlyArray<FocusChat | undefined>): string {
  const parts = [`${name}, ${chats.length} ${chats.length === 1 ? "chat" : "chats"}`];
  if (chats.some((c) => c?.tag?.label === "Working…")) parts.push("working");
  const dot = groupDot(chats);
  if (dot) parts.push(dot === "attention" ? "needs attention" : "done");
  return parts.join(", ");
}

const CONTINUE_LANES: ReadonlyArray<{ lane: BoardLane; title: string }> = [
  { lane: "needs_attention", title: "Needs attention" },
  { lane: "done", title: "Done" },
  { lane: "draft", title: "Draft" },
];

/** The chats "Continue" offers: the latest shown card of each chat not in Focus, newest first, by lane. */
export function continueItems(cards: readonly FocusCard[], inGrid: ReadonlySet<string>): PickerItem[] {
  const latest = [...latestCards(cards.filter((c) => c.hiddenRunId !== c.runId)).values()].filter((c) => !inGrid.has(c.sessionId));
  latest.sort((a, b) => (b.updatedAt ?? 0) - (a.updatedAt ?? 0));
  return CONTINUE_LANES.flatMap(({ lane, title }) =>
    latest
      .filter((c) => c.lane === lane)
      .map((c) => ({
        id: c.sessionId,
        label: titleWithoutHarness(c.title, c.harness).trim() || "New session",
        detail: projectName(c.cwd),
        group: title,
        project: { key: pathKey(c.cwd), cwd: c.cwd },
        chat: { harness: c.harness, modelLabel: c.model ? modelShortLabel(c.harness, c.model) : undefined, updatedAt: c.updatedAt },
      })),
  );
}

// ---- the session board, as far as Focus reads it -----------------------------------

/** Where Focus gets the session board's cards; the board registers itself. */
export interface FocusBoardSource {
  cards(): readonly FocusCard[];
  subscribe(listener: () => void): () => void;
  /** Asks the board to bring its cards in line with these sessions. */
  sync(sessionIds: readonly string[]): Promise<unknown>;
}

let board: FocusBoardSource | null = null;
const boardListeners = new Set<() => void>();

let offBoard: (() => void) | null = null;
const tellBoardListeners = () => {
  for (const l of [...boardListeners]) l();
};

export function registerFocusBoard(source: FocusBoardSource | null): void {
  offBoard?.();
  board = source;
  offBoard = source?.subscribe(tellBoardListeners) ?? null;
  tellBoardListeners();
}

const NO_CARDS: readonly FocusCard[] = [];

/** The board's cards while Focus is shown; a change of sessions asks the board to sync 150 ms later. */
function subscribeBoard(listener: () => void): () => void {
  boardListeners.add(listener);
  return () => boardListeners.delete(listener);
}

/** The board's cards while Focus is shown; a change of sessions asks the board to sync 150 ms later. */
export function useFocusBoardCards(sessionIds: readonly string[]): { cards: readonly FocusCard[]; ready: boolean } {
  const cards = useSyncExternalStore(subscribeBoard, () => board?.cards() ?? NO_CARDS);
  useBoardSync(sessionIds);
  return { cards, ready: board !== null };
}

let syncRunning = false;
let syncWanted: readonly string[] | null = null;

/** One sync request at a time; the latest list asked for meanwhile runs after it. */
function requestSync(ids: readonly string[]): void {
  if (!board) return;
  if (syncRunning) {
    syncWanted = ids;
    return;
  }
  syncRunning = true;
  void board
    .sync(ids)
    .catch(() => undefined)
    .finally(() => {
      syncRunning = false;
      const next = syncWanted;
      syncWanted = null;
      if (next) requestSync(next);
    });
}

function useBoardSync(sessionIds: readonly string[]): void {
  const key = sessionIds.join("\n");
  useEffect(() => {
    const t = setTimeout(() => requestSync(key ? key.split("\n") : []), 150);
    return () => clearTimeout(t);
  }, [key]);
}
