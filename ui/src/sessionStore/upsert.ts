// The record a save sends, built from the live session, and the cheap
// signatures by which the workspace tells whether a session changed since it
// was last saved.
import { bridgeWindowLabel } from "../bridge/core";
import { orvoChatOwner } from "./orvoChatOwner";
import { isRemotePath, trimTrailingSlashes } from "../lib/paths";
import type { TranscriptBlock } from "../transcript/reducer";
import { isStoreId, normalizeBlock } from "./blocks";
import {
  normalizeLinkedWorkItem,
  normalizeQueuedMessages,
  normalizeSidechat,
  prepareQueuedMessages,
  type LiveSession,
  type StoredQueuedMessage,
} from "./records";

/** A folder as the store keys it: slashes, no trailing separator, "/" for the root. */
export const normalizeFolderPath = trimTrailingSlashes;

/** A project on a remote machine. */
export function isRemoteFolder(path: unknown): boolean {
  return typeof path === "string" && isRemotePath(path.replace(/\\/g, "/"));
}

// Whether an id belongs to an orvo agent of the roster. The orvo roster
// registers its test here when it starts; until then no session is an orvo.
let orvoSessionTest: (sessionId: string) => boolean = () => false;

export function setOrvoSessionTest(test: (sessionId: string) => boolean): void {
  orvoSessionTest = test;
}

export function isOrvoSession(sessionId: string): boolean {
  try {
    return orvoSessionTest(sessionId);
  } catch {
    return false;
  }
}

/** No other window owns the orvo chat. */
function mayWriteOrvoChat(id: string): boolean {
  const owner = orvoChatOwner(id);
  return owner === null || owner === bridgeWindowLabel();
}

/** A session saved through the orvo transcript tables. */
export function isOrvoMode(session: LiveSession): boolean {
  return !!session.orvoTranscript || isOrvoSession(session.id);
}

export function shouldPersistSession(session: LiveSession): boolean {
  if (session.ephemeral || session.inboxAsk) return false;
  // An orvo chat another window owns is written by that window only.
  if (isOrvoSession(session.id) && !mayWriteOrvoChat(session.id)) return false;
  if (isRemoteFolder(session.cwd) || session.cwd === "~") return false;
  const blocks = Array.isArray(session.blocks) ? session.blocks : [];
  if (blocks.some((b) => b?.role === "user")) return true;
  if (session.sidechat) return true;
  return isOrvoSession(session.id) && (blocks.length > 0 || !!session.orvoTranscript);
}

const savedQueueStatus = (status: unknown): string =>
  status === "resuming" || status === "steering" ? "paused" : typeof status === "string" && status ? status : "active";

/** The `SessionUpsert` of a session, without its blocks. */
export function buildSessionUpsert(session: LiveSession, withQueue = true): Record<string, unknown> {
  const r: Record<string, unknown> = {
    id: session.id,
    cwd: typeof session.cwd === "string" ? normalizeFolderPath(session.cwd) : session.cwd,
    harness: session.harness,
    model: session.model,
    modelSettings: session.modelSettings,
    runtimeMode: session.runtimeMode,
    title: session.title,
  };
  if (session.sidebarHidden === true) r.sidebarHidden = true;
  const sidechat = normalizeSidechat(session.sidechat);
  if (sidechat) r.sidechat = sidechat;
  const queue: StoredQueuedMessage[] = withQueue
    ? prepareQueuedMessages(normalizeQueuedMessages(session.queuedMessages), session.queueHoldReason)
    : [];
  if (queue.length) {
    r.queuedMessages = queue;
    r.queueStatus = savedQueueStatus(session.queueStatus);
  }
  if (session.providerSessionId && isStoreId(session.providerSessionId)) r.providerSessionId = session.providerSessionId;
  if (session.providerAccountId && isStoreId(session.providerAccountId)) r.providerAccountId = session.providerAccountId;
  if (session.context) {
    r.contextUsed = session.context.used;
    if (session.context.window) r.contextWindow = session.context.window;
  }
  if (session.branch) r.branch = session.branch;
  if (session.worktreeCwd) r.worktreeCwd = session.worktreeCwd;
  if (session.worktreeRemoved) r.worktreeRemoved = true;
  const item = normalizeLinkedWorkItem(session.linkedWorkItem);
  if (item) r.linkedWorkItem = item;
  if (session.automationId && isStoreId(session.automationId)) r.automationId = session.automationId;
  return r;
}

/**
 * Every block of a session in stored form. With a lead, the first user
 * block carries its id, which registers the session as the lead's worker;
 * the live block is left as it is.
 */
export function normalizedSessionBlocks(session: LiveSession): TranscriptBlock[] {
  const blocks = Array.isArray(session.blocks) ? session.blocks : [];
  const lead = session.orchestrationLeadId;
  const out: TranscriptBlock[] = [];
  let stamped = !lead;
  for (const b of blocks) {
    let source: unknown = b;
    if (!stamped && b?.role === "user") {
      source = { ...b, orchestrationLeadId: lead };
      stamped = true;
    }
    const n = normalizeBlock(source);
    if (n) out.push(n);
  }
  return out;
}

export function buildSessionUpsertWithBlocks(session: LiveSession): Record<string, unknown> {
  const r = buildSessionUpsert(session);
  r.blocks = normalizedSessionBlocks(session);
  return r;
}

// ---------------------------------------------------------------------------
// Signatures

// Identity numbers: a tag per object, new for every replaced object.
const blockNumbers = new WeakMap<object, number>();
const messageNumbers = new WeakMap<object, number>();
let nextBlockNumber = 1;
let nextMessageNumber = 1;

function numberOf(map: WeakMap<object, number>, value: unknown, next: () => number): number {
  if (!value || typeof value !== "object") return 0;
  let n = map.get(value);
  if (n === undefined) {
    n = next();
    map.set(value, n);
  }
  return n;
}

// Block lists are replaced, never changed in place, by the transcript reducer
// and the workspace; the numbers of a list are therefore kept with the list
// (and its length, so that an append in place is still seen).
const listNumbers = new WeakMap<object, { length: number; text: string }>();

function blockListNumbers(blocks: unknown): string {
  if (!Array.isArray(blocks)) return "";
  const cached = listNumbers.get(blocks);
  if (cached && cached.length === blocks.length) return cached.text;
  let text = "";
  for (let i = 0; i < blocks.length; i++) {
    if (i) text += ",";
    text += numberOf(blockNumbers, blocks[i], () => nextBlockNumber++);
  }
  listNumbers.set(blocks, { length: blocks.length, text });
  return text;
}

/**
 * Equal for two states of a session only when no block or queued message
 * was replaced and its record reads the same; it never serialises blocks.
 */
export function sessionChangeSignature(session: LiveSession): string {
  const record = JSON.stringify(buildSessionUpsert(session, false));
  const messages = Array.isArray(session.queuedMessages) ? session.queuedMessages : [];
  let queue = ":";
  if (messages.length) {
    queue = (session.queueStatus || "active") + ":";
    for (let i = 0; i < messages.length; i++) {
      if (i) queue += ",";
      queue += numberOf(messageNumbers, messages[i], () => nextMessageNumber++);
    }
  }
  return record + "|" + queue + "|" + (session.orchestrationLeadId ?? "") + "|" + blockListNumbers(session.blocks);
}

/** The key of a session's queue as it would be saved; empty for an empty queue. */
export function queueSignature(session: LiveSession): string {
  const queue = prepareQueuedMessages(session.queuedMessages ?? [], session.queueHoldReason);
  if (!queue.length) return "";
  return JSON.stringify({ queuedMessages: queue, queueStatus: savedQueueStatus(session.queueStatus) });
}

export interface BatchSaveQuery {
  session: LiveSession;
  hasPersistedBefore: boolean;
  isNewlyBound: boolean;
  isNewUserTurn: boolean;
  isParked: boolean;
}

/** Whether a batch save of the workspace should save this session now. */
export function shouldBatchSave({ session, hasPersistedBefore, isNewlyBound, isNewUserTurn, isParked }: BatchSaveQuery): boolean {
  if (!shouldPersistSession(session)) return false;
  if (!hasPersistedBefore || isNewlyBound || isNewUserTurn || isParked) return true;
  return !session.busy;
}
