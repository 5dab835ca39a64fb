// The window's session metadata client: every chat's label and notes as the
// core keeps them, loaded as one list, saved one record at a time and loaded
// again whenever any window changes one.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { prefs } from "../lib/preferences";

export const METADATA_CHANGED_EVENT = "orvex:session-metadata-changed";
export const LABEL_LIMIT = 120;
export const NOTES_LIMIT_BYTES = 100_000;

export interface MetadataRecord {
  sessionId: string;
  label: string;
  notes: string;
  updatedAt: number;
}

export function readRecord(raw: unknown): MetadataRecord | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.sessionId !== "string" || !r.sessionId || typeof r.label !== "string" || typeof r.notes !== "string" || typeof r.updatedAt !== "number") return null;
  return { sessionId: r.sessionId, label: r.label, notes: r.notes, updatedAt: r.updatedAt };
}

/** The front end's own test of the core's limits; the message, or null when both fit. */
export function metadataLimitError(label: string, notes: string): string | null {
  if ([...label.replace(/\s+/g, " ").trim()].length > LABEL_LIMIT) return "The label is longer than 120 characters.";
  if (new TextEncoder().encode(notes).length > NOTES_LIMIT_BYTES) return "The notes are too long.";
  return null;
}

let cache = new Map<string, MetadataRecord>();
let loadedOnce = false;
let inFlight: Promise<void> | null = null;
let version = 0;
const listeners = new Set<() => void>();
let stopListening: (() => void) | null = null;

function tell(): void {
  version += 1;
  for (const l of [...listeners]) l();
}

/** Loads the whole list; a failure is logged and keeps the cache. */
export function loadMetadataList(): Promise<void> {
  if (inFlight) return inFlight;
  inFlight = call<unknown>("session_metadata_list")
    .then((answer) => {
      const next = new Map<string, MetadataRecord>();
      for (const raw of Array.isArray(answer) ? answer : []) {
        const r = readRecord(raw);
        if (r) next.set(r.sessionId, r);
      }
      cache = next;
      loadedOnce = true;
      tell();
    })
    .catch((error) => console.warn("Could not load session metadata:", error))
    .finally(() => {
      inFlight = null;
    });
  return inFlight;
}

export async function saveMetadata(sessionId: string, label: string, notes: string): Promise<MetadataRecord | null> {
  const answer = await call<unknown>("session_metadata_upsert", { metadata: { sessionId, label, notes } });
  const record = readRecord(answer);
  if (record) cache.set(sessionId, record);
  else cache.delete(sessionId);
  tell();
  return record;
}

export function subscribeMetadata(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) {
    try {
      stopListening = listen(METADATA_CHANGED_EVENT, () => void loadMetadataList());
    } catch {
      stopListening = null;
    }
    if (!inFlight) void loadMetadataList();
  }
  return () => {
    if (listeners.delete(listener) && !listeners.size) {
      stopListening?.();
      stopListening = null;
    }
  };
}

export const metadataVersion = (): number => version;
export const getMetadata = (sessionId: string): MetadataRecord | null => cache.get(sessionId) ?? null;
export const allMetadata = (): ReadonlyMap<string, MetadataRecord> => cache;

export async function ensureMetadata(sessionId: string): Promise<MetadataRecord | null> {
  if (!loadedOnce) await loadMetadataList();
  return getMetadata(sessionId);
}

/** The label other views show in place of the title, or "" when there is none to show. */
export function labelForDisplay(sessionId: string): string {
  const label = cache.get(sessionId)?.label ?? "";
  return label && prefs.sessionLabels.load() ? label : "";
}

export function resetMetadataClient(): void {
  cache = new Map();
  loadedOnce = false;
  inFlight = null;
  stopListening?.();
  stopListening = null;
  listeners.clear();
}
