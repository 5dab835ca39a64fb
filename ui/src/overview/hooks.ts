// The overview's state as React reads it.

import { useCallback, useSyncExternalStore } from "react";
import { autoOn, AUTO_NOTES_EVENT, AUTO_NOTES_KEY } from "./autoNotes";
import { isEditingSummary, isRunning, jobsVersion, subscribeJobs, type JobKind } from "./jobs";
import { getMetadata, metadataVersion, subscribeMetadata, type MetadataRecord } from "./metadata";
import { panelSnapshot, subscribePanel } from "./panelClient";
import type { PanelDocument } from "./panelDoc";
import { panelView, subscribePanelView, type PanelView } from "./viewPrefs";
import { onStorageChange, onWindowEvent } from "../lib/preferences/store";
import { subscribeSessionOverviewAi } from "../settings";

export function usePanelDocument(sessionId: string): { data: PanelDocument; loaded: boolean } {
  const subscribe = useCallback((l: () => void) => subscribePanel(sessionId, l), [sessionId]);
  const snap = useSyncExternalStore(subscribe, () => panelSnapshot(sessionId).data);
  return { data: snap, loaded: panelSnapshot(sessionId).loaded };
}

export function useMetadata(sessionId: string): MetadataRecord | null {
  useSyncExternalStore(subscribeMetadata, metadataVersion);
  return getMetadata(sessionId);
}

export const usePanelView = (): PanelView => useSyncExternalStore(subscribePanelView, panelView);

export function useJob(sessionId: string, kind: JobKind): boolean {
  useSyncExternalStore(subscribeJobs, jobsVersion);
  return isRunning(sessionId, kind);
}

export function useEditingSummary(sessionId: string): boolean {
  useSyncExternalStore(subscribeJobs, jobsVersion);
  return isEditingSummary(sessionId);
}

const subscribeAuto = (l: () => void) => {
  const a = onWindowEvent(AUTO_NOTES_EVENT, l);
  const b = onStorageChange([AUTO_NOTES_KEY], l);
  const c = subscribeSessionOverviewAi(l);
  return () => {
    a();
    b();
    c();
  };
};

export const useAutoOn = (sessionId: string): boolean => useSyncExternalStore(subscribeAuto, () => autoOn(sessionId));
