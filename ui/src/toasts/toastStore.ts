// The share result toast: one notice at a time, dismissed 3.5 s after it is
// shown unless the pointer rests on it (leaving restarts the full time).

import { useSyncExternalStore } from "react";

export interface ShareToast {
  id: number;
  ok: boolean;
  message: string;
}

export const TOAST_MS = 3_500;

let current: ShareToast | null = null;
let counter = 0;
let hovered = false;
let timer: ReturnType<typeof setTimeout> | null = null;
const listeners = new Set<() => void>();

function emit(): void {
  for (const l of [...listeners]) l();
}

function arm(): void {
  if (timer) clearTimeout(timer);
  timer = null;
  if (!current || hovered) return;
  const id = current.id;
  timer = setTimeout(() => dismissToast(id), TOAST_MS);
}

/** Shows a result; a newer one replaces the shown one at once and restarts the timer. */
export function showToast(ok: boolean, message: string): number {
  current = { id: ++counter, ok, message };
  hovered = false;
  arm();
  emit();
  return current.id;
}

/** Dismisses the toast (only that one when an id is given). */
export function dismissToast(id?: number): void {
  if (!current || (id !== undefined && current.id !== id)) return;
  current = null;
  hovered = false;
  arm();
  emit();
}

export function setToastHovered(value: boolean): void {
  if (hovered === value) return;
  hovered = value;
  arm();
}

export const currentToast = (): ShareToast | null => current;

export function subscribeToast(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useShareToast(): ShareToast | null {
  return useSyncExternalStore(subscribeToast, currentToast);
}

let shareOpener: (() => void) | null = null;
/** The share panel's opener, registered by the feature that draws the panel. */
export function registerShareOpener(open: (() => void) | null): void {
  shareOpener = open;
}
export const shareOpenerOf = () => shareOpener;
