// Which terminals the user started in this window, and which of them spawned,
// failed or exited. A terminal spawns once per window lifetime: a view that
// mounts again only attaches. Closing a terminal forgets it, and the late
// result of a spawn made before the close is discarded.

import { useSyncExternalStore } from "react";

const requested = new Set<string>();
const pendingSpawns = new Map<string, Promise<void>>();
const spawned = new Set<string>();
const generations = new Map<string, number>();
const startErrors = new Map<string, string>();
const exitCodes = new Map<string, number | null>();
const listeners = new Set<() => void>();
let version = 0;

function changed(): void {
  version++;
  for (const listener of [...listeners]) listener();
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export function requestTerminalStart(id: string): void {
  if (!id || requested.has(id)) return;
  requested.add(id);
  changed();
}

export function isTerminalRequested(id: string): boolean {
  return requested.has(id);
}

export function isTerminalSpawned(id: string): boolean {
  return spawned.has(id);
}

/** The recorded exit: a code, null for an exit without one, undefined while it runs. */
export function terminalExitCode(id: string): number | null | undefined {
  return exitCodes.has(id) ? exitCodes.get(id) : undefined;
}

export function terminalStartError(id: string): string | undefined {
  return startErrors.get(id);
}

export function recordTerminalExit(id: string, code: number | null): void {
  if (exitCodes.has(id) && exitCodes.get(id) === code) return;
  exitCodes.set(id, code);
  changed();
}

export function subscribeTerminalLifecycle(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Re-renders the caller on every lifecycle change. */
export function useTerminalLifecycle(): number {
  return useSyncExternalStore(subscribeTerminalLifecycle, () => version);
}

/**
 * Starts the terminal unless this window started it already: a pending spawn
 * is shared, a spawned or exited terminal resolves at once, a failed one
 * rejects with its message (unless `force`).
 */
export function spawnTerminalOnce(
  id: string,
  spawn: () => Promise<unknown>,
  options: { force?: boolean } = {},
): Promise<void> {
  requested.add(id);
  const pending = pendingSpawns.get(id);
  if (pending) return pending;
  if (!options.force) {
    if (exitCodes.has(id) || spawned.has(id)) return Promise.resolve();
    const error = startErrors.get(id);
    if (error !== undefined) return Promise.reject(new Error(error));
  }
  const generation = generations.get(id) ?? 0;
  const current = () => (generations.get(id) ?? 0) === generation && requested.has(id);
  let started: Promise<unknown>;
  try {
    started = spawn();
  } catch (error) {
    startErrors.set(id, messageOf(error));
    changed();
    return Promise.reject(error instanceof Error ? error : new Error(messageOf(error)));
  }
  const promise = Promise.resolve(started).then(
    () => {
      if (pendingSpawns.get(id) === promise) pendingSpawns.delete(id);
      if (current()) {
        startErrors.delete(id);
        spawned.add(id);
      }
      changed();
    },
    (error: unknown) => {
      if (pendingSpawns.get(id) === promise) pendingSpawns.delete(id);
      if (current()) startErrors.set(id, messageOf(error));
      changed();
      throw error instanceof Error ? error : new Error(messageOf(error));
    },
  );
  pendingSpawns.set(id, promise);
  changed();
  return promise;
}

/** Starts the terminal again after an exit or a failed start. */
export function restartTerminal(id: string, spawn: () => Promise<unknown>): Promise<void> {
  startErrors.delete(id);
  exitCodes.delete(id);
  spawned.delete(id);
  return spawnTerminalOnce(id, spawn, { force: true });
}

/** Drops everything known of the terminal; a spawn still pending records nothing. */
export function forgetTerminal(id: string): void {
  generations.set(id, (generations.get(id) ?? 0) + 1);
  requested.delete(id);
  spawned.delete(id);
  startErrors.delete(id);
  exitCodes.delete(id);
  changed();
}

/** The pieces of a tab that hold terminals: its terminal panes with their entries. */
export interface TabWithTerminals {
  terminalPanes?: ReadonlyArray<{ files: ReadonlyArray<{ id: string; terminal?: boolean }> }>;
}

function terminalIdsOf(tabs: readonly TabWithTerminals[]): string[] {
  const ids: string[] = [];
  for (const tab of tabs) {
    for (const pane of tab.terminalPanes ?? []) for (const file of pane.files) if (file.terminal) ids.push(file.id);
  }
  return ids;
}

/** Terminals of the previous tabs' terminal panes that the next tabs no longer hold, each once, in order. */
export function removedTerminalIds(previous: readonly TabWithTerminals[], next: readonly TabWithTerminals[]): string[] {
  const kept = new Set(terminalIdsOf(next));
  const removed = new Set<string>();
  for (const id of terminalIdsOf(previous)) if (!kept.has(id)) removed.add(id);
  return [...removed];
}
