// The agent sessions an orvo started or addressed through the app client,
// read from its tool calls, so the chat can show them under the reply.

import type { PlacementItem, StartedSessionPlacement } from "../chat";
import { normalizeSpawnedSessions, type SpawnedSession } from "../sessionStore";
import { isObj } from "../harness/pick";
import { appCliCallOf } from "../transcript/appCall";
import type { LaunchedSessionState } from "../workspace";

type Block = Record<string, unknown>;

const ACTIONS = new Set(["sessions.start", "sessions.list", "sessions.send"]);

/** The session action of an app call, when it is one of those that start, list or address sessions. */
const sessionActionOf = (command: string): string | null => {
  const action = appCliCallOf(command)?.action;
  return action && ACTIONS.has(action) ? action : null;
};

export interface BlockSessions {
  launches: SpawnedSession[];
  listed: SpawnedSession[];
  sentTo?: string;
}

const memo = new WeakMap<object, BlockSessions>();

/** What one block started, listed or sent to (remembered per block object). */
export function startedSessionsOfBlock(block: Block): BlockSessions {
  const hit = memo.get(block);
  if (hit) return hit;
  const out: BlockSessions = { launches: normalizeSpawnedSessions(block.orvoSpawnedSessions), listed: [] };
  const tool = isObj(block.tool) ? block.tool : null;
  if (tool && (block.role === "tool" || block.role === "approval") && (tool.status === "completed" || tool.status === "success")) {
    const preview = isObj(tool.preview) ? tool.preview : null;
    const command = preview?.kind === "shell" && typeof preview.title === "string" ? preview.title : typeof tool.title === "string" ? tool.title : typeof block.text === "string" ? block.text : "";
    const action = sessionActionOf(command);
    if (action && typeof tool.detail === "string") {
      try {
        const reply = JSON.parse(tool.detail);
        const result = isObj(reply) && reply.ok === true && isObj(reply.result) ? reply.result : null;
        if (result && action === "sessions.start" && typeof result.id === "string" && result.id.startsWith("app-")) {
          const [made] = normalizeSpawnedSessions([{ ...result, sessionId: result.id, title: typeof result.title === "string" ? result.title : "Agent session" }]);
          if (made && !out.launches.some((l) => l.sessionId === made.sessionId)) out.launches.push(made);
        } else if (result && action === "sessions.list" && Array.isArray(result.sessions)) {
          out.listed = normalizeSpawnedSessions(result.sessions.map((s: unknown) => (isObj(s) ? { ...s, sessionId: s.id, cwd: result.cwd } : s)));
        } else if (result && action === "sessions.send" && result.submitted === true && typeof result.sessionId === "string") {
          out.sentTo = result.sessionId;
        }
      } catch {
        // A detail that is not JSON adds nothing.
      }
    }
  }
  memo.set(block, out);
  return out;
}

/** The sessions these blocks started or sent a message to, in first-seen order. */
export function orvoStartedSessionsOf(blocks: readonly Block[], known: readonly SpawnedSession[] = []): SpawnedSession[] {
  const lookup = new Map(known.map((s) => [s.sessionId, s]));
  const perBlock = blocks.map(startedSessionsOfBlock);
  for (const b of perBlock) for (const s of [...b.listed, ...b.launches]) lookup.set(s.sessionId, s);
  const out: SpawnedSession[] = [];
  const seen = new Set<string>();
  for (const b of perBlock) {
    for (const s of b.launches) if (!seen.has(s.sessionId)) seen.add(s.sessionId), out.push(lookup.get(s.sessionId)!);
    if (b.sentTo && lookup.has(b.sentTo) && !seen.has(b.sentTo)) seen.add(b.sentTo), out.push(lookup.get(b.sentTo)!);
  }
  return out;
}

/** The session with the record added to that user block's list (once). */
export function recordOrvoStartedSession<S extends { blocks: Block[] }>(session: S, userBlockId: string, record: SpawnedSession): S {
  const at = session.blocks.findIndex((b) => b.id === userBlockId && b.role === "user");
  if (at < 0) return session;
  const list = normalizeSpawnedSessions(session.blocks[at].orvoSpawnedSessions);
  if (list.some((s) => s.sessionId === record.sessionId)) return session;
  const blocks = [...session.blocks];
  blocks[at] = { ...blocks[at], orvoSpawnedSessions: [...list, record] };
  return { ...session, blocks };
}

/** What a started session is doing now, as its card shows it. */
export type OrvoStartedSessionState = LaunchedSessionState;

interface StateSession {
  busy?: boolean;
  worktreeRemoved?: boolean;
  pendingQuestion?: unknown;
  blocks?: readonly Block[];
}

/** The first rule that holds: waits for the user, works, holds a draft, failed, was stopped, else done. */
export function orvoStartedSessionState(session: StateSession): OrvoStartedSessionState {
  const blocks = session.blocks ?? [];
  const undecided = blocks.some((b) => isObj(b.approval) && !b.approval.decided);
  if (!session.worktreeRemoved && (undecided || !!session.pendingQuestion)) return "input";
  if (session.busy) return "working";
  if (blocks.some((b) => b.role === "user" && b.draft === true)) return "draft";
  const notice = blocks[blocks.length - 1]?.notice;
  if (notice === "error") return "failed";
  if (notice === "interrupt") return "stopped";
  return "done";
}

/** A transcript item as the placement reads it: one block, or a group of blocks. */
const itemBlocks = (item: PlacementItem): readonly Block[] => ("block" in item ? [item.block] : item.blocks);
const addresses = (item: PlacementItem, id: string) =>
  itemBlocks(item).some((b) => {
    const s = startedSessionsOfBlock(b);
    return s.sentTo === id || s.launches.some((l) => l.sessionId === id);
  });
const isUserItem = (item: PlacementItem) => "block" in item && item.block.role === "user";
const isAnswer = (item: PlacementItem) => "block" in item && item.block.role === "assistant" && typeof item.block.text === "string" && item.block.text.trim() !== "";

/**
 * Where each record shows: after the first answer that follows the item that
 * started or addressed its session (an item other than a lone prompt first);
 * at the end when no such answer follows.
 */
export function placeOrvoStartedSessions(items: readonly PlacementItem[], records: readonly SpawnedSession[]): StartedSessionPlacement {
  const out: StartedSessionPlacement = { afterItem: new Map(), atEnd: [] };
  for (const r of records) {
    let from = items.findIndex((it) => !isUserItem(it) && addresses(it, r.sessionId));
    if (from < 0) from = items.findIndex((it) => addresses(it, r.sessionId));
    let at = -1;
    if (from >= 0) for (let i = from + 1; i < items.length && at < 0; i += 1) if (isAnswer(items[i])) at = i;
    if (at < 0) out.atEnd.push(r);
    else out.afterItem.set(at, [...(out.afterItem.get(at) ?? []), r]);
  }
  return out;
}
