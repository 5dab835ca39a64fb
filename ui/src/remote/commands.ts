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

/** The commands a message becomes: "/compact" alone compacts, anything else is sent. */
export function messageCommand(sessionId: string, text: string, commandId: string): HostCommand {
  if (text.trim().toLowerCase() === "/compact") return { type: "compact", commandId, sessionId };
  return { type: "send", commandId, sessionId, text, attachments: [], intent: "default" };
}

const isCommand = (v: unknown): v is HostCommand =>
  typeof v === "object" && v !== null && typeof (v as HostCommand).type === "string" && typeof (v as HostCommand).commandId === "string";

function readPending(key: string): PendingCommand | null {
  const value = readJson(key);
  if (isCommand(value)) return { command: value };
  if (typeof value !== "object" || value === null || !isCommand((value as PendingCommand).command)) return null;
  return value as PendingCommand;
}

/** The first stored command of a session that the host has not confirmed yet. */
export function pendingOfSession(projectKey: string, environmentId: string, sessionId: string): PendingCommand | null {
  const prefix = `${PENDING_PREFIX}${JSON.stringify([projectKey, environmentId])}:`;
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key?.startsWith(prefix)) continue;
      const pending = readPending(key);
      if (pending && pending.command.type !== "create" && pending.command.sessionId === sessionId) return pending;
    }
  } catch {
    return null;
  }
  return null;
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
    writeJson(key, undefined);
    return { ok: true, reply };
  } catch (e) {
    const message = (e instanceof Error ? e.message : String(e)).replace(/^Error:\s*/, "");
    const final = message.includes(REJECTED);
    if (final) writeJson(key, undefined);
    return { ok: false, final, message };
  }
}
