// Session labels and notes the user gave sessions, read from the session
// store: the row shows the label, the hover card the label and notes.

import { useSyncExternalStore } from "react";
import { invoke } from "../bridge/core";
import { isRecord } from "./storage";

export interface SessionMetadata {
  label: string;
  notes: string;
}

export type MetadataMap = ReadonlyMap<string, SessionMetadata>;

export function parseMetadataList(answer: unknown): Map<string, SessionMetadata> {
  const out = new Map<string, SessionMetadata>();
  if (!Array.isArray(answer)) return out;
  for (const m of answer) {
    if (!isRecord(m) || typeof m.sessionId !== "string" || !m.sessionId) continue;
    const label = typeof m.label === "string" ? m.label.trim() : "";
    const notes = typeof m.notes === "string" ? m.notes.trim() : "";
    if (label || notes) out.set(m.sessionId, { label, notes });
  }
  return out;
}

let metadata: MetadataMap = new Map();
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

/** Reads the labels again; one read at a time. */
export function reloadSessionMetadata(): Promise<void> {
  if (loading) return loading;
  loading = invoke("session_metadata_list")
    .then((answer) => {
      metadata = parseMetadataList(answer);
      for (const l of [...listeners]) l();
    })
    .catch(() => undefined)
    .finally(() => {
      loading = null;
    });
  return loading;
}

export function subscribeSessionMetadata(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useSessionMetadata(): MetadataMap {
  return useSyncExternalStore(subscribeSessionMetadata, () => metadata);
}
