// The window's one road to the core's terminals. It hears "pty-data" and
// "pty-exit" once for the whole window while any view holds an attachment,
// hands each chunk to its terminal's listener with the chunk's byte offset,
// and keeps the output of an attached terminal that has no listener right now
// (a hidden or remounting view) until one attaches again.
//
// A view with an emulator also holds the terminal's flow in the core while it
// is attached, and acknowledges the bytes its emulator has parsed: the core
// stops reading the terminal while this window is far behind, so a flood is
// never dropped on the way to the screen.

import { invoke, listen } from "../bridge/core";
import { decodeBase64 } from "../lib/base64";

export type TerminalOutputListener = (bytes: Uint8Array, offset: number) => void;
export type TerminalExitListener = (code: number | null) => void;

export interface TerminalStatus {
  foreground: string | null;
}

export interface TerminalReplay {
  start: number;
  total: number;
  data: Uint8Array;
}

/** Bounds of the output kept for an attached terminal without a listener. */
export const PENDING_OUTPUT_BYTES = 262_144;
export const PENDING_OUTPUT_CHUNKS = 200;
/** How long the event subscriptions outlive the last attachment. */
export const RELEASE_DELAY_MS = 500;
/**
 * Parsed bytes are acknowledged in runs of this size; it stays below the
 * core's low-water mark, so what is left unacknowledged never holds it.
 */
export const ACK_BYTES = 262_144;

export interface PendingChunk {
  bytes: Uint8Array;
  offset: number;
}

export interface PendingOutput {
  chunks: PendingChunk[];
  size: number;
}

/**
 * Appends a chunk and drops the oldest ones while either bound is exceeded;
 * the newest chunk is always kept.
 */
export function appendPendingOutput(pending: PendingOutput, chunk: PendingChunk): void {
  pending.chunks.push(chunk);
  pending.size += chunk.bytes.length;
  let drop = 0;
  let size = pending.size;
  const last = pending.chunks.length - 1;
  while (drop < last && (size > PENDING_OUTPUT_BYTES || pending.chunks.length - drop > PENDING_OUTPUT_CHUNKS)) {
    size -= pending.chunks[drop].bytes.length;
    drop++;
  }
  if (drop > 0) {
    pending.chunks.splice(0, drop);
    pending.size = size;
  }
}

export { decodeBase64 };

const outputListeners = new Map<string, TerminalOutputListener>();
const exitListeners = new Map<string, TerminalExitListener>();
const attachedIds = new Set<string>();
const receivedCounts = new Map<string, number>();
const pendingOutput = new Map<string, PendingOutput>();
const flowHolds = new Map<string, number>();
const unacknowledged = new Map<string, number>();
let subscriptions: Array<() => void> | null = null;
let attachments = 0;
let releaseTimer: ReturnType<typeof setTimeout> | null = null;

interface PtyDataEvent {
  id?: unknown;
  data?: unknown;
}

interface PtyExitEvent {
  id?: unknown;
  code?: unknown;
}

function onData(payload: PtyDataEvent): void {
  const id = typeof payload?.id === "string" ? payload.id : null;
  if (id === null || typeof payload.data !== "string") return;
  const listener = outputListeners.get(id);
  if (!listener && !attachedIds.has(id)) return;
  let bytes: Uint8Array;
  try {
    bytes = decodeBase64(payload.data);
  } catch {
    return;
  }
  const offset = receivedCounts.get(id) ?? 0;
  receivedCounts.set(id, offset + bytes.length);
  if (listener) {
    listener(bytes, offset);
    return;
  }
  let pending = pendingOutput.get(id);
  if (!pending) pendingOutput.set(id, (pending = { chunks: [], size: 0 }));
  appendPendingOutput(pending, { bytes, offset });
}

function onExit(payload: PtyExitEvent): void {
  const id = typeof payload?.id === "string" ? payload.id : null;
  if (id === null) return;
  const code = typeof payload.code === "number" ? payload.code : null;
  exitListeners.get(id)?.(code);
}

function takeAttachment(): void {
  attachments++;
  if (releaseTimer !== null) {
    clearTimeout(releaseTimer);
    releaseTimer = null;
  }
  if (!subscriptions) {
    subscriptions = [listen<PtyDataEvent>("pty-data", onData), listen<PtyExitEvent>("pty-exit", onExit)];
  }
}

function giveBackAttachment(): void {
  attachments = Math.max(0, attachments - 1);
  if (attachments > 0 || releaseTimer !== null) return;
  releaseTimer = setTimeout(() => {
    releaseTimer = null;
    if (attachments > 0 || !subscriptions) return;
    for (const stop of subscriptions) stop();
    subscriptions = null;
  }, RELEASE_DELAY_MS);
}

function forgetOutput(id: string): void {
  receivedCounts.delete(id);
  pendingOutput.delete(id);
}

export interface AttachOptions {
  /** Forget what was received and kept for the id before attaching. */
  fresh?: boolean;
  /**
   * Hold the terminal's flow while attached: the attachment promises to
   * report every byte it is given through acknowledgeTerminalOutput once it
   * has been parsed.
   */
  acknowledge?: boolean;
}

function holdFlow(id: string): void {
  const holds = flowHolds.get(id) ?? 0;
  flowHolds.set(id, holds + 1);
  if (holds === 0) {
    unacknowledged.delete(id);
    void invoke<null>("pty_attach", { id }).catch(() => undefined);
  }
}

function releaseFlow(id: string): void {
  const holds = (flowHolds.get(id) ?? 0) - 1;
  if (holds > 0) {
    flowHolds.set(id, holds);
    return;
  }
  flowHolds.delete(id);
  unacknowledged.delete(id);
  void invoke<null>("pty_detach", { id }).catch(() => undefined);
}

/** Reports bytes of the id's output that this window has parsed (or skipped as already shown). */
export function acknowledgeTerminalOutput(id: string, bytes: number): void {
  if (bytes <= 0 || !flowHolds.has(id)) return;
  const total = (unacknowledged.get(id) ?? 0) + bytes;
  if (total < ACK_BYTES) {
    unacknowledged.set(id, total);
    return;
  }
  unacknowledged.set(id, 0);
  void invoke<null>("pty_ack", { id, bytes: total }).catch(() => undefined);
}

/**
 * Attaches a view to a terminal: its listeners replace earlier ones for the
 * id, and output kept while nobody listened is delivered at once, in order.
 * Returns the detach function.
 */
export function attachTerminal(
  id: string,
  onOutput: TerminalOutputListener,
  onTerminalExit: TerminalExitListener,
  options: AttachOptions = {},
): () => void {
  if (options.fresh) forgetOutput(id);
  takeAttachment();
  if (options.acknowledge) holdFlow(id);
  attachedIds.add(id);
  outputListeners.set(id, onOutput);
  exitListeners.set(id, onTerminalExit);
  const pending = pendingOutput.get(id);
  if (pending) {
    pendingOutput.delete(id);
    for (const chunk of pending.chunks) onOutput(chunk.bytes, chunk.offset);
  }
  let detached = false;
  return () => {
    if (detached) return;
    detached = true;
    if (outputListeners.get(id) === onOutput) outputListeners.delete(id);
    if (exitListeners.get(id) === onTerminalExit) exitListeners.delete(id);
    if (options.acknowledge) releaseFlow(id);
    giveBackAttachment();
  };
}

/** Bytes of output this window received for the id. */
export function terminalReceivedBytes(id: string): number {
  return receivedCounts.get(id) ?? 0;
}

export function spawnTerminal(id: string, cwd: string, cols: number, rows: number): Promise<void> {
  return invoke<null>("pty_spawn", { id, cwd, cols, rows }).then(() => undefined);
}

export function writeTerminal(id: string, data: string): Promise<void> {
  return invoke<null>("pty_write", { id, data }).then(() => undefined);
}

export function resizeTerminal(id: string, cols: number, rows: number): Promise<void> {
  return invoke<null>("pty_resize", { id, cols, rows }).then(() => undefined);
}

export async function terminalStatus(id: string): Promise<TerminalStatus> {
  const status = await invoke<{ foreground?: unknown } | null>("pty_status", { id });
  const foreground = status?.foreground;
  return { foreground: typeof foreground === "string" ? foreground : null };
}

export async function replayTerminal(id: string, offset: number): Promise<TerminalReplay> {
  const reply = await invoke<{ start: number; total: number; data: string }>("pty_replay", { id, offset });
  return { start: reply.start, total: reply.total, data: decodeBase64(reply.data) };
}

export function killTerminal(id: string): Promise<void> {
  return invoke<null>("pty_kill", { id }).then(() => undefined);
}

/** Forgets everything held for the id, then ends its session (a failure is ignored). */
export function disposeTerminal(id: string): Promise<void> {
  outputListeners.delete(id);
  exitListeners.delete(id);
  attachedIds.delete(id);
  forgetOutput(id);
  return killTerminal(id).catch(() => undefined);
}

/** Whether the window currently hears the terminal events. */
export function terminalEventsSubscribed(): boolean {
  return subscriptions !== null;
}

// Test support: a clean slate between tests.
export function resetTerminalClientForTests(): void {
  if (releaseTimer !== null) clearTimeout(releaseTimer);
  releaseTimer = null;
  for (const stop of subscriptions ?? []) stop();
  subscriptions = null;
  attachments = 0;
  outputListeners.clear();
  exitListeners.clear();
  attachedIds.clear();
  receivedCounts.clear();
  pendingOutput.clear();
  flowHolds.clear();
  unacknowledged.clear();
}
