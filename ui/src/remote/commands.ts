// Host commands of a remote session pane: each one is kept in local storage
// under "orvex.remote-command.v1:" until the host confirms it, so a reload
// loses nothing the user sent, and is sent with "commands.dispatch".

import { readJson, writeJson } from "../lib/preferences/localJson";

export const PENDING_PREFIX = "orvex.remote-command.v1:";
export const WAITING_FOR_HOST = "Waiting for the host to confirm your request.";
export const CANNOT_SAVE_LOCALLY = "Cannot save your request locally. Free up app storage before sending.";
const REJECTED = "Host rejected request:";

export interface HostCommand {
  type: string;
  commandId: string;
  sessionId?: string;
  [key: string]: unknown;
}

export interface PendingCommand {
  command: HostCommand;
  shellId?: string;
  followup?: HostCommand;
}

export function pendingKey(projectKey: string, environmentId: string, commandId: string): string {
  return `${PENDING_PREFIX}${JSON.stringify([projectKey, environmentId])}:${commandId}`;
}

export interface MessageOptions {
  attachments?: readonly unknown[];
  intent?: "default" | "plan" | "build";
  draftBlockId?: string;
  planBlockId?: string;
  /** Kept in the transcript as a draft instead of being sent. */
  asDraft?: boolean;
}

/**
 * The command a message becomes: a draft when saved as one, "/compact" alone
 * (no attachments, no draft block, the default intent) compacts, anything
 * else is sent.
 */
export function messageCommand(sessionId: string, text: string, commandId: string, options: MessageOptions = {}): HostCommand {
  const attachments = [...(options.attachments ?? [])];
  if (options.asDraft) return { type: "draft", commandId, sessionId, text, attachments };
  const intent = options.intent ?? "default";
  if (text.trim().toLowerCase() === "/compact" && attachments.length === 0 && !options.draftBlockId && intent === "default") return { type: "compact", commandId, sessionId };
  return {
    type: "send",
    commandId,
    sessionId,
    text,
    attachments,
    intent,
    ...(options.draftBlockId ? { draftBlockId: options.draftBlockId } : {}),
    ...(options.planBlockId ? { planBlockId: options.planBlockId } : {}),
  };
}

export interface NewSessionChoice {
  projectId: string;
  /** The host folder of a worktree, given only when it is not the project folder. */
  worktreeCwd?: string;
  /** The branch of a worktree made for this session. */
  autoWorktreeBranch?: string;
  harness: string;
  model: string;
  modelSettings: Record<string, unknown>;
  runtimeMode?: string;
}

/** The "create" of a new host session. */
export function createCommand(choice: NewSessionChoice, commandId: string): HostCommand {
  const command: HostCommand = { type: "create", commandId, projectId: choice.projectId, harness: choice.harness, model: choice.model, modelSettings: choice.modelSettings };
  if (choice.worktreeCwd) command.worktreeCwd = choice.worktreeCwd;
  if (choice.autoWorktreeBranch) command.autoWorktreeBranch = choice.autoWorktreeBranch;
  if (choice.runtimeMode) command.runtimeMode = choice.runtimeMode;
  return command;
}

const isCommand = (v: unknown): v is HostCommand =>
  typeof v === "object" && v !== null && typeof (v as HostCommand).type === "string" && typeof (v as HostCommand).commandId === "string";

function readPending(key: string): PendingCommand | null {
  const value = readJson(key);
  if (isCommand(value)) return { command: value };
  if (typeof value !== "object" || value === null || !isCommand((value as PendingCommand).command)) return null;
  return value as PendingCommand;
}

function firstPending(projectKey: string, environmentId: string, matches: (p: PendingCommand) => boolean): PendingCommand | null {
  const prefix = `${PENDING_PREFIX}${JSON.stringify([projectKey, environmentId])}:`;
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key?.startsWith(prefix)) continue;
      const pending = readPending(key);
      if (pending && matches(pending)) return pending;
    }
  } catch {
    return null;
  }
  return null;
}

/** The first stored command of a session that the host has not confirmed yet. */
export const pendingOfSession = (projectKey: string, environmentId: string, sessionId: string): PendingCommand | null =>
  firstPending(projectKey, environmentId, (p) => p.command.type !== "create" && p.command.sessionId === sessionId);

/** The stored "create" of a pane that has no host session yet (one stored without a pane belongs to any). */
export const pendingCreateOfPane = (projectKey: string, environmentId: string, paneId: string): PendingCommand | null =>
  firstPending(projectKey, environmentId, (p) => p.command.type === "create" && (p.shellId === undefined || p.shellId === paneId));

/** The follow-up of a "create" the host took, for the new session: stored so a reload still sends it. */
export function followupFor(pending: PendingCommand, sessionId: string): PendingCommand | null {
  const followup = pending.followup;
  if (!followup || followup.type === "create") return null;
  return { command: { ...followup, sessionId }, ...(pending.shellId ? { shellId: pending.shellId } : {}) };
}

/** The id of the session a "create" made, from the host's reply. */
export function createdSessionId(reply: unknown): string | null {
  const id = (reply as { sessionId?: unknown } | null)?.sessionId;
  return typeof id === "string" && id !== "" ? id : null;
}

export type SendOutcome = { ok: true; reply: unknown } | { ok: false; final: boolean; message: string };

/**
 * Stores the command, sends it and forgets it once the host took it or
 * finally refused it; any other failure leaves it stored to be sent again.
 */
export async function sendHostCommand(
  request: (method: string, params: Record<string, unknown>) => Promise<unknown>,
  projectKey: string,
  environmentId: string,
  pending: PendingCommand,
): Promise<SendOutcome> {
  const key = pendingKey(projectKey, environmentId, pending.command.commandId);
  if (!writeJson(key, pending)) return { ok: false, final: true, message: CANNOT_SAVE_LOCALLY };
  try {
    const reply = await request("commands.dispatch", pending.command);
    // A create's follow-up is stored for the new session before the create is forgotten.
    const created = pending.command.type === "create" ? createdSessionId(reply) : null;
    const followup = created ? followupFor(pending, created) : null;
    if (followup) writeJson(pendingKey(projectKey, environmentId, followup.command.commandId), followup);
    writeJson(key, undefined);
    return { ok: true, reply };
  } catch (e) {
    const message = (e instanceof Error ? e.message : String(e)).replace(/^Error:\s*/, "");
    const final = message.includes(REJECTED);
    if (final) writeJson(key, undefined);
    return { ok: false, final, message };
  }
}
