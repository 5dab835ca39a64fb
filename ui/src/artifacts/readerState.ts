// Which artifact the window's reader shows, if any. The window opens it
// beside an orvo's chat when a card is opened, and closes it when the
// artifact is deleted.

import { useSyncExternalStore } from "react";

let shown: string | null = null;
const listeners = new Set<() => void>();

function set(next: string | null): void {
  if (next === shown) return;
  shown = next;
  for (const l of [...listeners]) l();
}

export const openArtifactReader = (id: string): void => set(id);

/** Closes the reader; with an id, only while it shows that artifact. */
export function closeArtifactReader(id?: string): void {
  if (id === undefined || shown === id) set(null);
}

export const shownArtifact = (): string | null => shown;

export function subscribeArtifactReader(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const useShownArtifact = (): string | null => useSyncExternalStore(subscribeArtifactReader, shownArtifact);
