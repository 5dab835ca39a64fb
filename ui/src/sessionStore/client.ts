// The one client of the session store: every view lists, opens, saves,
// searches, flags and deletes conversations through it. Writes of one
// session run on one ordered chain; orvo transcripts are saved by what
// changed; omitted tool details are fetched on demand and cached.
import { announceOrvoChatSaved } from "./orvoChatOwner";
import { invoke } from "../bridge/core";
import { samePath } from "../lib/paths";
import { KeyedTaskChains } from "../lib/taskChains";
import type { TranscriptBlock } from "../transcript/reducer";
import { normalizeBlock, normalizeBlockList } from "./blocks";
import {
  hydrateSession,
  normalizeLinkedWorkItem,
  normalizeSessionSummary,
  type LiveSession,
  type SessionSummary,
} from "./records";
import {
  buildSessionUpsert,
  buildSessionUpsertWithBlocks,
  isOrvoMode,
  isOrvoSession,
  isRemoteFolder,
  normalizeFolderPath,
  shouldPersistSession,
} from "./upsert";
import { isObj } from "../harness/pick";

export const ORVO_PAGE_TURNS = 10;
export const TOOL_DETAIL_CACHE_CHARS = 2_000_000;
export const DELETED_MARK_MS = 60_000;

export const NATIVE_SAVE_REFUSED = "Only local Claude/Codex native conversations can use this save path.";
export const NATIVE_BINDING_MISSING = "Native conversation binding is missing or its project folder changed.";

// ---------------------------------------------------------------------------
// Module state (per window)

const sessionLeadIds = new Map<string, string>();
const sessionWriteChains = new KeyedTaskChains((sessionId) => sessionLeadIds.delete(sessionId));
// The in-flight list and the snapshot: each written one call after another.
const listWrites = new KeyedTaskChains();
const deletedSessionIds = new Set<string>();
const deletedTimers = new Map<string, ReturnType<typeof setTimeout>>();
const orvoSavedBlocks = new Map<string, TranscriptBlock[]>();
const normalizedBlocks = new WeakMap<object, TranscriptBlock | null>();
const toolDetails = new Map<string, string | null>();
let toolDetailChars = 0;

/** Whether an id was deleted in this window less than a minute ago (or is being deleted). */
export function isDeletedSession(sessionId: string): boolean {
  return deletedSessionIds.has(sessionId);
}

/**
 * Runs a write of one session after the previous one of that session has
 * settled, whatever its outcome; the caller gets this task's own result.
 */
export function enqueueSessionWrite<T>(sessionId: string, task: () => Promise<T>): Promise<T> {
  return sessionWriteChains.run(sessionId, task);
}

/** Settles when every write chain that exists now has settled. */
export function flushSessionWrites(): Promise<void> {
  return sessionWriteChains.settleAll();
}

const summaryOrNull = (answer: unknown): SessionSummary | null => normalizeSessionSummary(answer) ?? null;
const summaries = (answer: unknown): SessionSummary[] =>
  Array.isArray(answer) ? answer.map(normalizeSessionSummary).filter((s): s is SessionSummary => !!s) : [];

// ---------------------------------------------------------------------------
// Lists and search

export async function listProjectSessions(folder: string): Promise<SessionSummary[]> {
  if (!folder || folder === "~") return [];
  return summaries(await invoke("session_list_by_project", { cwd: normalizeFolderPath(folder) }));
}

export async function listScratchSessions(): Promise<SessionSummary[]> {
  return summaries(await invoke("session_list_scratch"));
}

export async function listSidechatSessions(): Promise<SessionSummary[]> {
  return summaries(await invoke("session_list_sidechats"));
}

export async function listLinkedSessions(): Promise<SessionSummary[]> {
  return summaries(await invoke("session_list_linked"));
}

export function rebaseProjectSessions(fromCwd: string, toCwd: string): Promise<unknown> {
  return invoke("session_rebase_project", { fromCwd: normalizeFolderPath(fromCwd), toCwd: normalizeFolderPath(toCwd) });
}

export interface SessionSearchQuery {
  query: string;
  searchOwner?: string | null;
  cwd?: string | null;
  includeArchived?: boolean;
}

export interface SessionSearchResult {
  hits: unknown[];
  truncated: boolean;
}

export async function searchSessions({ query, searchOwner, cwd, includeArchived }: SessionSearchQuery): Promise<SessionSearchResult> {
  const text = typeof query === "string" ? query.trim() : "";
  if (!text) return { hits: [], truncated: false };
  // The core refuses a null owner; without one the key is left out.
  const options: Record<string, unknown> = { query: text };
  if (typeof searchOwner === "string") options.searchOwner = searchOwner;
  if (cwd && cwd !== "~") options.cwd = normalizeFolderPath(cwd);
  if (includeArchived) options.includeArchived = true;
  const answer = await invoke("session_search", { options });
  const result = isObj(answer) ? answer : {};
  return { hits: Array.isArray(result.hits) ? result.hits : [], truncated: !!result.truncated };
}

export async function cancelSessionSearch(searchOwner: string): Promise<void> {
  await invoke("cancel_session_search", { searchOwner });
}

// ---------------------------------------------------------------------------
// Loads

// The ids of the sessions this window has read from the store: what the
// store holds of them needs no write until they change.
const readFromStore = new Set<string>();

/** Whether this window has read the session from the store. */
export function wasReadFromStore(sessionId: string): boolean {
  return readFromStore.has(sessionId);
}

/** The stored session made live, or null when the store has none. */
export async function loadSession(sessionId: string): Promise<LiveSession | null> {
  const answer = isOrvoSession(sessionId)
    ? await invoke("orvo_session_get", { sessionId })
    : await invoke("session_get", { sessionId });
  if (!isObj(answer)) return null;
  readFromStore.add(sessionId);
  const session = hydrateSession(answer);
  if (session.orvoTranscript) orvoSavedBlocks.set(sessionId, session.blocks);
  return session;
}

export interface OrvoPageRequest {
  before?: number | null;
  beforeBlockId?: string | null;
  aroundBlockId?: string | null;
}

export async function loadOrvoPage(sessionId: string, { before, beforeBlockId, aroundBlockId }: OrvoPageRequest = {}): Promise<Record<string, unknown> & { blocks: TranscriptBlock[] }> {
  const answer = await invoke("orvo_session_page", {
    sessionId,
    before: before ?? null,
    beforeBlockId: beforeBlockId ?? null,
    aroundBlockId: aroundBlockId ?? null,
  });
  const page = isObj(answer) ? answer : {};
  return { ...page, blocks: normalizeBlockList(page.blocks, true) };
}

export function findInOrvoTranscript(sessionId: string, query: string): Promise<unknown> {
  return invoke("orvo_session_find", { sessionId, query });
}

const toolDetailKey = (sessionId: string, blockId: string, stepId?: string | null) => `${sessionId}\u0000${blockId}\u0000${stepId ?? ""}`;
const detailLength = (d: string | null | undefined) => (typeof d === "string" ? d.length : 0);

/** A tool detail the load left out; cached, least recently used out first. */
export async function fetchToolDetail(sessionId: string, blockId: string, stepId?: string | null): Promise<string | null> {
  const key = toolDetailKey(sessionId, blockId, stepId);
  if (toolDetails.has(key)) {
    const hit = toolDetails.get(key) ?? null;
    toolDetails.delete(key);
    toolDetails.set(key, hit);
    return hit;
  }
  const answer = await invoke("session_tool_detail", { sessionId, blockId, stepId: stepId ?? null });
  const detail = typeof answer === "string" ? answer : null;
  if (toolDetails.has(key)) toolDetailChars -= detailLength(toolDetails.get(key));
  toolDetails.delete(key);
  toolDetails.set(key, detail);
  toolDetailChars += detailLength(detail);
  for (const [k, v] of toolDetails) {
    if (toolDetailChars <= TOOL_DETAIL_CACHE_CHARS || k === key) break;
    toolDetails.delete(k);
    toolDetailChars -= detailLength(v);
  }
  return detail;
}

/** Whether a tool detail is held in the cache (for the views' loading state). */
export function hasCachedToolDetail(sessionId: string, blockId: string, stepId?: string | null): boolean {
  return toolDetails.has(toolDetailKey(sessionId, blockId, stepId));
}

// ---------------------------------------------------------------------------
// Saves

function cachedNormalizedBlock(block: TranscriptBlock): TranscriptBlock | null {
  if (!block || typeof block !== "object") return null;
  let n = normalizedBlocks.get(block);
  if (n === undefined) {
    n = normalizeBlock(block) ?? null;
    normalizedBlocks.set(block, n);
  }
  return n;
}

function withoutDeletedLeads(record: Record<string, unknown>): Record<string, unknown> {
  const blocks = record.blocks as TranscriptBlock[];
  if (!deletedSessionIds.size || !blocks.some((b) => typeof b.orchestrationLeadId === "string" && deletedSessionIds.has(b.orchestrationLeadId))) return record;
  return {
    ...record,
    blocks: blocks.map((b) => {
      if (typeof b.orchestrationLeadId !== "string" || !deletedSessionIds.has(b.orchestrationLeadId)) return b;
      const { orchestrationLeadId: _lead, ...rest } = b;
      return rest as TranscriptBlock;
    }),
  };
}

async function saveOrvoTranscript(sessionId: string, record: Record<string, unknown>, current: TranscriptBlock[], firstBlockId: unknown): Promise<unknown> {
  const previous = orvoSavedBlocks.get(sessionId);
  let prefix = 0;
  if (previous) while (prefix < previous.length && prefix < current.length && previous[prefix] === current[prefix]) prefix++;
  const blocksChanged = !previous || prefix < previous.length || prefix < current.length;
  const sent = blocksChanged ? current.slice(prefix).map((b) => cachedNormalizedBlock(b)!) : [];
  const fromBlockId = prefix > 0 ? null : previous ? (previous[0]?.id ?? null) : typeof firstBlockId === "string" ? firstBlockId : null;
  const answer = await invoke("orvo_session_upsert", {
    session: { ...record, blocks: sent },
    afterBlockId: prefix > 0 ? (current[prefix - 1].id as string) : null,
    fromBlockId: fromBlockId as string | null,
    blocksChanged,
    appendOnly: !!previous && previous.length === 0,
  });
  orvoSavedBlocks.set(sessionId, current);
  return answer;
}

function saveSessionRecord(session: LiveSession): Promise<SessionSummary | null> {
  const id = session.id;
  const orvo = isOrvoMode(session);
  const blocks = Array.isArray(session.blocks) ? session.blocks : [];
  const current = orvo ? blocks.filter((b) => cachedNormalizedBlock(b) !== null) : blocks;
  const record = orvo ? buildSessionUpsert(session) : buildSessionUpsertWithBlocks(session);
  if (session.orchestrationLeadId) sessionLeadIds.set(id, session.orchestrationLeadId);
  else sessionLeadIds.delete(id);
  const firstBlockId = session.orvoTranscript?.firstBlockId;
  return enqueueSessionWrite(id, async () => {
    if (deletedSessionIds.has(id)) return null;
    const answer = orvo
      ? await saveOrvoTranscript(id, record, current, firstBlockId)
      : await invoke("session_upsert", { session: withoutDeletedLeads(record) });
    if (orvo) announceOrvoChatSaved(id);
    return summaryOrNull(answer);
  });
}

/** Saves a session that may be saved; null, without a call, for one that may not. */
export async function trySaveSession(session: LiveSession): Promise<SessionSummary | null> {
  if (!shouldPersistSession(session) || deletedSessionIds.has(session.id)) return null;
  return saveSessionRecord(session);
}

interface NativeBinding {
  key?: unknown;
  cwd?: unknown;
}

/** The save of a session bound to a conversation that Claude or Codex records itself. */
export async function persistNativeConversation(session: LiveSession): Promise<SessionSummary | null> {
  if (session.ephemeral || session.inboxAsk || isRemoteFolder(session.cwd) || (session.harness !== "claude" && session.harness !== "codex")) {
    throw new Error(NATIVE_SAVE_REFUSED);
  }
  if (deletedSessionIds.has(session.id)) return null;
  const binding = (await invoke("provider_sessions_for_session", { sessionId: session.id })) as NativeBinding | null;
  if (!isObj(binding) || typeof binding.cwd !== "string" || !binding.cwd || !samePath(binding.cwd, session.cwd)) {
    throw new Error(NATIVE_BINDING_MISSING);
  }
  await invoke("provider_sessions_validate_source", {
    key: String(binding.key ?? ""),
    provider: session.harness,
    accountId: session.providerAccountId || "default",
  });
  return saveSessionRecord(session);
}

// ---------------------------------------------------------------------------
// Deletes and flags

/**
 * Deletes a stored session once its own pending writes and those of its
 * orchestration workers are done; saves of the id stay no-ops for a minute.
 */
export async function deleteStoredSession(sessionId: string, imagePaths: string[] = []): Promise<void> {
  clearTimeout(deletedTimers.get(sessionId));
  deletedTimers.delete(sessionId);
  deletedSessionIds.add(sessionId);
  try {
    const pending = [sessionWriteChains.pending(sessionId)];
    for (const [worker, lead] of sessionLeadIds) if (lead === sessionId) pending.push(sessionWriteChains.pending(worker));
    await Promise.all(pending);
    await enqueueSessionWrite(sessionId, () => invoke("session_delete", { sessionId, imagePaths }));
  } catch (error) {
    deletedSessionIds.delete(sessionId);
    throw error;
  }
  orvoSavedBlocks.delete(sessionId);
  const timer = setTimeout(() => {
    deletedTimers.delete(sessionId);
    deletedSessionIds.delete(sessionId);
  }, DELETED_MARK_MS);
  (timer as { unref?: () => void }).unref?.();
  deletedTimers.set(sessionId, timer);
}

/** Removes a session's row without marking the id (a draft given up). */
export async function discardSession(sessionId: string): Promise<void> {
  await enqueueSessionWrite(sessionId, () => invoke("session_delete", { sessionId, imagePaths: [] }));
  orvoSavedBlocks.delete(sessionId);
}

export async function setSessionArchived(sessionId: string, archived: boolean): Promise<void> {
  await enqueueSessionWrite(sessionId, () => invoke("session_set_archived", { sessionId, archived }));
}

export async function setSessionPinned(sessionId: string, pinned: boolean): Promise<void> {
  await invoke("session_set_pinned", { sessionId, pinned });
}

export async function setSessionLinkedWorkItem(sessionId: string, item: unknown): Promise<void> {
  const linkedWorkItem = normalizeLinkedWorkItem(item) ?? null;
  await enqueueSessionWrite(sessionId, () => invoke("session_set_linked_work_item", { sessionId, linkedWorkItem }));
}

// ---------------------------------------------------------------------------
// In-flight list and workspace snapshot

export interface InFlightSession {
  sessionId: string;
  cwd: string;
}

export async function setInFlightSessions(sessions: InFlightSession[]): Promise<void> {
  const list = sessions.map((s) => ({ sessionId: s.sessionId, cwd: normalizeFolderPath(s.cwd) }));
  await listWrites.run("in-flight", () => invoke("session_set_in_flight", { sessions: list }));
}

export async function listInFlightSessions(): Promise<InFlightSession[]> {
  const answer = await invoke("session_list_in_flight");
  return Array.isArray(answer) ? (answer as InFlightSession[]) : [];
}

export async function saveWorkspaceSnapshot(snapshot: unknown): Promise<void> {
  await listWrites.run("snapshot", () => invoke("workspace_set_snapshot", { snapshot }));
}

export async function loadWorkspaceSnapshot(): Promise<unknown> {
  return (await invoke("workspace_get_snapshot")) ?? null;
}

/** Forgets the window's session-store state (tests start from a clean window). */
export function resetSessionClientForTests(): void {
  sessionWriteChains.clear();
  sessionLeadIds.clear();
  deletedSessionIds.clear();
  for (const t of deletedTimers.values()) clearTimeout(t);
  deletedTimers.clear();
  orvoSavedBlocks.clear();
  toolDetails.clear();
  toolDetailChars = 0;
  listWrites.clear();
}
