// Keeping a copy of a host's session in step: "sessions.sync" answers with a
// snapshot, "unchanged", a delta against a revision or a chunked transfer; a
// copy that cannot take a reply is replaced by a full sync. Images of the
// session's messages are fetched in pieces with "attachments.read", one
// transfer per attachment however many panes ask for it.

import { decodeBase64 } from "../lib/base64";

export interface SyncedBlock {
  id: string;
  role: string;
  attachments?: SyncedAttachment[];
  [key: string]: unknown;
}

export interface SyncedAttachment {
  id: string;
  kind?: string;
  size?: number;
  data?: string;
  previewUrl?: string;
  [key: string]: unknown;
}

export interface SyncedSession {
  projectId: string;
  revision: number | string;
  updatedAt?: unknown;
  status?: unknown;
  runId?: string;
  session: { id: string; blocks: SyncedBlock[]; busy?: boolean; [key: string]: unknown };
}

/** Sends one request to the pane's machine. */
export type HostRequest = (method: string, params: Record<string, unknown>) => Promise<unknown>;

export const TRANSFER_ENDED_EARLY = "Session transfer ended early";
export const TRANSFER_WRONG_LENGTH = "Session transfer has an unexpected length";
export const SYNC_BASE_MISMATCH = "Session sync base does not match";
export const SYNC_MISSING_BLOCK = "Session sync is missing a block";
export const SYNC_BAD_REPLY = "The host answered the session in an unexpected form";
export const IMAGE_LIMIT = 20 * 1024 * 1024;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function asSession(value: unknown): SyncedSession {
  if (!isObject(value) || typeof value.projectId !== "string" || !isObject(value.session) || !Array.isArray(value.session.blocks)) throw new Error(SYNC_BAD_REPLY);
  return value as unknown as SyncedSession;
}

/** A chunked reply read in full: pieces from offset 0 until `length` characters are in hand. */
export async function readChunked(request: HostRequest, sessionId: string, transfer: unknown, length: number): Promise<unknown> {
  let text = "";
  while (text.length < length) {
    const piece = (await request("sessions.syncChunk", { sessionId, transfer, offset: text.length })) as Record<string, unknown> | null;
    const data = isObject(piece) ? piece.data : undefined;
    if (typeof data !== "string" || data === "") throw new Error(TRANSFER_ENDED_EARLY);
    text += data;
  }
  if (text.length !== length) throw new Error(TRANSFER_WRONG_LENGTH);
  try {
    return JSON.parse(text);
  } catch {
    throw new Error(SYNC_BAD_REPLY);
  }
}

/** The copy after one sync reply; throws when the reply does not fit the copy. */
export function applySyncReply(copy: SyncedSession | null, reply: unknown): SyncedSession {
  if (!isObject(reply)) throw new Error(SYNC_BAD_REPLY);
  if (reply.kind === "snapshot") return asSession(reply.value);
  if (reply.kind === "unchanged") {
    if (!copy || copy.revision !== reply.revision) throw new Error(SYNC_BASE_MISMATCH);
    return copy;
  }
  if (reply.kind === "delta") {
    if (!copy || copy.revision !== reply.base) throw new Error(SYNC_BASE_MISMATCH);
    if (!isObject(reply.value) || !Array.isArray(reply.blockIds) || !Array.isArray(reply.blocks)) throw new Error(SYNC_BAD_REPLY);
    const changed = new Map((reply.blocks as SyncedBlock[]).filter(isObject).map((b) => [b.id, b] as const));
    const previous = new Map(copy.session.blocks.map((b) => [b.id, b] as const));
    const blocks = (reply.blockIds as unknown[]).map((id) => {
      const block = changed.get(id as string) ?? previous.get(id as string);
      if (!block) throw new Error(SYNC_MISSING_BLOCK);
      return block;
    });
    const value = reply.value as Record<string, unknown>;
    const session = isObject(value.session) ? value.session : {};
    return asSession({ ...value, session: { ...session, blocks } });
  }
  throw new Error(SYNC_BAD_REPLY);
}

async function syncOnce(request: HostRequest, sessionId: string, revision: SyncedSession["revision"] | undefined): Promise<unknown> {
  const reply = (await request("sessions.sync", revision === undefined ? { sessionId } : { sessionId, revision })) as Record<string, unknown> | null;
  if (isObject(reply) && reply.kind === "chunked") {
    if (typeof reply.length !== "number" || reply.length < 0) throw new Error(SYNC_BAD_REPLY);
    return readChunked(request, sessionId, reply.transfer, reply.length);
  }
  return reply;
}

/** The host's session brought up to date from `copy` (of the same session), or fetched whole. */
export async function syncSession(request: HostRequest, sessionId: string, copy: SyncedSession | null): Promise<SyncedSession> {
  const own = copy && copy.session.id === sessionId ? copy : null;
  if (own) {
    try {
      return applySyncReply(own, await syncOnce(request, sessionId, own.revision));
    } catch (e) {
      if (!(e instanceof Error) || ![SYNC_BASE_MISMATCH, SYNC_MISSING_BLOCK].includes(e.message)) throw e;
    }
  }
  return applySyncReply(null, await syncOnce(request, sessionId, undefined));
}

const transfers = new Map<string, Promise<string | null>>();

async function readImage(request: HostRequest, sessionId: string, attachment: SyncedAttachment): Promise<string | null> {
  const size = attachment.size!;
  const pieces: string[] = [];
  let offset = 0;
  while (offset < size) {
    const piece = (await request("attachments.read", { sessionId, id: attachment.id, offset })) as Record<string, unknown> | null;
    if (!isObject(piece) || piece.size !== size || typeof piece.offset !== "number" || typeof piece.data !== "string") return null;
    const next = piece.offset;
    if (next <= offset || next > size) return null;
    let bytes: Uint8Array;
    try {
      bytes = decodeBase64(piece.data);
    } catch {
      return null;
    }
    const count = next - offset;
    if (bytes.length !== count || (next < size && count % 3 !== 0)) return null;
    pieces.push(piece.data);
    offset = next;
  }
  return pieces.join("");
}

/**
 * The Base64 data of one image of a session, or null when it cannot be had;
 * concurrent asks for the same image of the same machine share one transfer.
 */
export function fetchImage(machineId: string, request: HostRequest, sessionId: string, attachment: SyncedAttachment): Promise<string | null> {
  if (typeof attachment.size !== "number" || attachment.size <= 0 || attachment.size > IMAGE_LIMIT) return Promise.resolve(null);
  const key = `${machineId}\n${sessionId}\n${attachment.id}`;
  const running = transfers.get(key);
  if (running) return running;
  const transfer = readImage(request, sessionId, attachment)
    .catch(() => null)
    .finally(() => transfers.delete(key));
  transfers.set(key, transfer);
  return transfer;
}

const needsData = (a: SyncedAttachment) => a.kind === "image" && !a.data && !a.previewUrl && typeof a.size === "number" && a.size <= IMAGE_LIMIT;

/** The copy with every image that lacks data filled from the previous copy, or else fetched. */
export async function fillImages(machineId: string, request: HostRequest, copy: SyncedSession, previous: SyncedSession | null): Promise<SyncedSession> {
  const known = new Map<string, string>();
  if (previous && previous.session.id === copy.session.id)
    for (const b of previous.session.blocks) for (const a of b.attachments ?? []) if (a.data) known.set(a.id, a.data);
  let touched = false;
  const blocks = await Promise.all(
    copy.session.blocks.map(async (block) => {
      if (!block.attachments?.some(needsData)) return block;
      const attachments = await Promise.all(
        block.attachments.map(async (a) => {
          if (!needsData(a)) return a;
          const data = known.get(a.id) ?? (await fetchImage(machineId, request, copy.session.id, a));
          if (!data) return a;
          touched = true;
          return { ...a, data };
        }),
      );
      return { ...block, attachments };
    }),
  );
  return touched ? { ...copy, session: { ...copy.session, blocks } } : copy;
}

/** Seconds to the pane's next round. */
export function paneRoundSeconds(failures: number, state: { busy: boolean; visible: boolean }): number {
  if (failures > 0) return Math.min(10, 0.75 * 2 ** Math.min(failures, 4));
  return state.busy ? 0.75 : state.visible ? 3 : 10;
}
