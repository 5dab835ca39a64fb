// The core knows a browser tab by one number across every window, while each
// window numbers its own tabs from 1. A window's tabs take their core numbers
// from a range of their own (the main window's are the tab numbers
// themselves), so two windows never reach one page: calls carry the core
// number, and events of another window's range are not this window's.

import { bridgeWindowLabel, listen as bridgeListen } from "../bridge/core";
import { call as bridgeCall } from "../lib/bridgeCall";
import type { Invoke } from "../bridge/core";

/** How many tab numbers each window has; a window's own numbers stay below it. */
export const WINDOW_TAB_SPAN = 1 << 20;
const NUMBERED_WINDOWS = 2048;
const WINDOW_SLOTS = 4096;

/** The window's range: 0 for "main", N for "window-N", other labels hashed into the upper half. */
export function windowTabSlot(label: string): number {
  if (label === "main") return 0;
  const numbered = /^window-(\d{1,4})$/.exec(label);
  if (numbered && Number(numbered[1]) >= 1 && Number(numbered[1]) < NUMBERED_WINDOWS) return Number(numbered[1]);
  let hash = 2166136261;
  for (let i = 0; i < label.length; i++) hash = Math.imul(hash ^ label.charCodeAt(i), 16777619);
  return NUMBERED_WINDOWS + ((hash >>> 0) % (WINDOW_SLOTS - NUMBERED_WINDOWS));
}

const base = () => windowTabSlot(bridgeWindowLabel()) * WINDOW_TAB_SPAN;

/** The core's number of this window's tab. */
export const coreTabNumber = (tab: number): number => base() + tab;

/** This window's tab of a core number; null for another window's tab. */
export function windowTabNumber(core: number): number | null {
  const start = base();
  return Number.isInteger(core) && core > start && core < start + WINDOW_TAB_SPAN ? core - start : null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** A call to the core with a `tab` argument sent as the core's number. */
export const call: Invoke = ((name: string, args?: unknown) =>
  bridgeCall(name as never, (isRecord(args) && typeof args.tab === "number" ? { ...args, tab: coreTabNumber(args.tab) } : args) as never)) as Invoke;

/** Hears a browser event: a `tab` in it arrives as this window's number, and another window's tab is not heard. */
export function listen<T = unknown>(name: string, handler: (payload: T) => void): () => void {
  return bridgeListen<unknown>(name, (payload) => {
    if (!isRecord(payload) || typeof payload.tab !== "number") return handler(payload as T);
    const tab = windowTabNumber(payload.tab);
    if (tab !== null) handler({ ...payload, tab } as T);
  });
}
