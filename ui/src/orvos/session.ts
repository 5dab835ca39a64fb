// An orvo's chat session: found or created in the home folder, and replaced
// by a fresh one on "Reset conversation". The workspace gives the host, which
// habit runs also use for their own sessions.

import { deleteOrvoRotation, forgetOrvoContextSent } from "./context";
import { findOrvo, findOrvoBySession, setOrvoSession } from "./roster";

export const CONVERSATION_GONE = "This Orvo's conversation is no longer available.";
export const ALREADY_RESETTING = "This conversation is already being reset.";
export const CONVERSATION_NOT_DELETED = "The conversation could not be deleted.";

export interface OrvoChatSession {
  id: string;
  harness: string;
  cwd: string;
  model?: string;
  runtimeMode: string;
  modelSettings?: unknown;
  title?: string;
  /** Never stored, never listed: a habit run's session. */
  ephemeral?: boolean;
}

/** A transcript block as the orvo features read and write it. */
export type OrvoBlock = Record<string, unknown> & { id: string; role: string };

/** The window's live record of a session. */
export interface OrvoLiveSession extends OrvoChatSession {
  busy: boolean;
  blocks: readonly OrvoBlock[];
}

export interface OrvoTurnOutcome {
  status: "completed" | "failed" | "cancelled";
  text: string;
  error?: string;
}

/** What the workspace offers the orvo's chat session. */
export interface OrvoSessionHost {
  homeFolder(): string;
  loadSession(id: string): Promise<OrvoChatSession | null>;
  /** A new session record for a folder, like an existing one when given. */
  newSession(cwd: string, like?: OrvoChatSession): OrvoChatSession;
  addSession(session: OrvoChatSession): void;
  stopSession(id: string): Promise<void>;
  /** Deletes a session; rejects when it is still there (a failure or a refusal). */
  removeSession(id: string): Promise<void>;
  replaceSession(oldId: string, next: OrvoChatSession): void;
  /** The window's record of a session, while the window holds it. */
  liveSession(id: string): OrvoLiveSession | undefined;
  /** Sends a prompt and settles with the turn's outcome; a refused one settles as failed with `refused`. */
  submit(id: string, text: string, refused: string): Promise<OrvoTurnOutcome>;
  /** Hands an answer to the agent tool of the session, under the tool's own request id. */
  respondApproval(id: string, requestId: string, decision: "allow" | "deny"): void;
  /** Rewrites the blocks of a session the window holds. */
  updateBlocks(id: string, edit: (blocks: readonly OrvoBlock[]) => readonly OrvoBlock[]): void;
  saveSession(id: string): Promise<void>;
  /** A reply reached the session unasked: its unread count and the finished-turn notice titled `title`. */
  noteReply(id: string, title: string): void;
}

let host: OrvoSessionHost | null = null;

const hostListeners = new Set<(host: OrvoSessionHost | null) => void>();

export function setOrvoSessionHost(next: OrvoSessionHost | null): void {
  host = next;
  for (const l of [...hostListeners]) l(next);
}

export function onOrvoSessionHostChange(listener: (host: OrvoSessionHost | null) => void): () => void {
  hostListeners.add(listener);
  return () => hostListeners.delete(listener);
}

export const orvoSessionHost = (): OrvoSessionHost | null => host;

const pending = new Map<string, Promise<OrvoChatSession | null>>();

/** The orvo's chat session, made in the home folder with mode "auto" when it has none. */
export function ensureOrvoSession(orvo: string, h: OrvoSessionHost): Promise<OrvoChatSession | null> {
  const running = pending.get(orvo);
  if (running) return running;
  const work = (async () => {
    const entry = findOrvo(orvo);
    if (!entry) return null;
    if (entry.sessionId) {
      const loaded = await h.loadSession(entry.sessionId).catch(() => null);
      if (loaded) return loaded;
    }
    const made = { ...h.newSession(h.homeFolder()), runtimeMode: "auto" };
    if (!findOrvo(orvo)) return null;
    setOrvoSession(orvo, made.id);
    h.addSession(made);
    return made;
  })().finally(() => pending.delete(orvo));
  pending.set(orvo, work);
  return work;
}

/** The orvo's chat session held by the window: found, loaded or made (null: no such orvo). */
export async function openOrvoSession(orvo: string, h: OrvoSessionHost): Promise<OrvoChatSession | null> {
  const session = await ensureOrvoSession(orvo, h);
  if (session) h.addSession(session);
  return session;
}

const resetting = new Set<string>();

/** Replaces the orvo's chat session by a fresh one like it; soul, memory and habits stay. */
export async function resetOrvoConversation(session: OrvoChatSession, h: OrvoSessionHost): Promise<OrvoChatSession> {
  const entry = findOrvoBySession(session.id);
  if (!entry) throw new Error(CONVERSATION_GONE);
  if (resetting.has(session.id)) throw new Error(ALREADY_RESETTING);
  resetting.add(session.id);
  try {
    await h.stopSession(session.id);
    const fresh = h.newSession(session.cwd, session);
    await h.removeSession(session.id);
    forgetOrvoContextSent(session.id);
    deleteOrvoRotation(session.id);
    setOrvoSession(entry.id, fresh.id);
    h.replaceSession(session.id, fresh);
    return fresh;
  } finally {
    resetting.delete(session.id);
  }
}
