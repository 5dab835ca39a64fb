// Session labels and notes the user gave sessions, as the window's metadata
// client keeps them: the row shows the label, the hover card the label and notes.

import { useSyncExternalStore } from "react";
import { allMetadata, loadMetadataList, metadataVersion, subscribeMetadata } from "../overview";

export interface SessionMetadata {
  label: string;
  notes: string;
}

export type MetadataMap = ReadonlyMap<string, SessionMetadata>;

let built = -1;
let map: MetadataMap = new Map();

/** The records with a label or notes, trimmed, built once per change of the client. */
function current(): MetadataMap {
  const v = metadataVersion();
  if (v !== built) {
    const next = new Map<string, SessionMetadata>();
    for (const [id, m] of allMetadata()) {
      const label = m.label.trim();
      const notes = m.notes.trim();
      if (label || notes) next.set(id, { label, notes });
    }
    map = next;
    built = v;
  }
  return map;
}

/** Reads the labels again; one read at a time. */
export function reloadSessionMetadata(): Promise<void> {
  return loadMetadataList();
}

export function useSessionMetadata(): MetadataMap {
  return useSyncExternalStore(subscribeMetadata, current);
}
