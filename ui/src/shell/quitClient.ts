// The workspace page's side of the quit handshake: answers "quit_poll" with
// the number of running chats, shows the Quit/No warning on "quit_confirm",
// saves on "quit_commit" and reports whether that worked. The workspace view
// registers itself while it is mounted; until then the page answers 0 and
// saves what it restored at boot through the fallback.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { showDialog } from "../lib/dialog";
import { quitConfirmText } from "./runningChats";

export interface QuitView {
  /** Writes the sessions' pending changes now. */
  flushSessionWrites(): void | Promise<void>;
  /** How many of its chats are running (isChatRunning). */
  runningCount(): number;
  /** Saves the workspace for quitting; true when everything was stored. */
  saveForQuit(): Promise<boolean>;
}

let view: QuitView | null = null;
let quitting = false;
let dialogOpen = false;
let fallback: () => Promise<boolean> = async () => true;

/** What a page without a mounted workspace view saves when Orvex quits. */
export function setQuitFallback(save: () => Promise<boolean>): void {
  fallback = save;
}

/** Registers the mounted workspace view; the returned function withdraws it. */
export function registerQuitView(next: QuitView): () => void {
  view = next;
  return () => {
    if (view === next) view = null;
  };
}

/** While set, the workspace view makes no save of its own when the page unloads. */
export function isQuitting(): boolean {
  return quitting;
}

/** Set by a window close that is persisting; cleared when that fails. */
export function setQuitting(on: boolean): void {
  quitting = on;
}

async function onPoll(id: number): Promise<void> {
  let inFlight = 0;
  if (view) {
    await view.flushSessionWrites();
    inFlight = view.runningCount();
  }
  await call("quit_poll_reply", { id, inFlight }).catch(() => {});
}

async function onConfirm(payload: { id: number; inFlight: number }): Promise<void> {
  let confirmed = false;
  if (!dialogOpen) {
    dialogOpen = true;
    try {
      confirmed = await showDialog({
        message: quitConfirmText(payload.inFlight),
        kind: "warning",
        confirmLabel: "Quit",
        cancelLabel: "No",
      });
    } finally {
      dialogOpen = false;
    }
  }
  await call("quit_decision", { id: payload.id, confirmed }).catch(() => {});
}

async function saveForQuit(): Promise<boolean> {
  if (!view) {
    quitting = true;
    try {
      if (await fallback()) return true;
    } catch {
      // Reported as not saved below.
    }
    quitting = false;
    return false;
  }
  try {
    await view.flushSessionWrites();
    quitting = true;
    if (await view.saveForQuit()) return true;
  } catch {
    // Reported as not saved below.
  }
  quitting = false;
  return false;
}

async function onCommit(id: number): Promise<void> {
  const persisted = await saveForQuit();
  await call("quit_ready", { id, persisted }).catch(() => {});
}

/** Installs the page's four quit listeners once; returns their removal. */
export function installQuitListeners(): () => void {
  const off = [
    listen<number>("quit_poll", (id) => void onPoll(id)),
    listen<{ id: number; inFlight: number }>("quit_confirm", (p) => void onConfirm(p)),
    listen<number>("quit_commit", (id) => void onCommit(id)),
    listen<null>("quit_aborted", () => {
      quitting = false;
    }),
  ];
  return () => off.forEach((f) => f());
}
