// The orvos' state for the views: the roster as a store (re-read when its
// stored text changes), the orvo whose settings dialog is open, the opener
// of an orvo's chat, and the loaded files of one orvo.

import { useEffect, useState, useSyncExternalStore } from "react";
import { showDialog } from "../lib/dialog";
import { agentFiles, onOrvoFilesChanged, type OrvoFiles } from "./files";
import { orvoRailData, useOrvoRailData } from "./railState";
import { orvoSessionHost } from "./session";
import { createOrvo, loadOrvoRoster, onOrvosChanged, orvoDisplayName, orvoRosterSignature, removeOrvo, setOpenOrvo, type OrvoEntry } from "./roster";

let signature = "";
let roster: OrvoEntry[] = [];

function snapshot(): OrvoEntry[] {
  const next = orvoRosterSignature();
  if (next !== signature) {
    signature = next;
    roster = loadOrvoRoster();
  }
  return roster;
}

function subscribeRoster(listener: () => void): () => void {
  const off = onOrvosChanged(listener);
  window.addEventListener("storage", listener);
  return () => {
    off();
    window.removeEventListener("storage", listener);
  };
}

export function useOrvoRoster(): OrvoEntry[] {
  return useSyncExternalStore(subscribeRoster, snapshot);
}

// --- the settings dialog -------------------------------------------------------
export type OrvoSettingsTab = "general" | "soul" | "memory";
let settingsOpen: { id: string; tab: OrvoSettingsTab } | null = null;
const settingsListeners = new Set<() => void>();

export function openOrvoSettings(id: string, tab: OrvoSettingsTab = "general"): void {
  // One overlay at a time: a floating details panel gives way to the dialog (one beside the open orvo's chat stays).
  if (detailsOpen && detailsOpen !== orvoRailData().activeId) openOrvoDetails(null);
  settingsOpen = { id, tab };
  for (const l of [...settingsListeners]) l();
}

export function closeOrvoSettings(): void {
  settingsOpen = null;
  for (const l of [...settingsListeners]) l();
}

export function useOrvoSettingsOpen(): { id: string; tab: OrvoSettingsTab } | null {
  return useSyncExternalStore(
    (l) => {
      settingsListeners.add(l);
      return () => settingsListeners.delete(l);
    },
    () => settingsOpen,
  );
}

// --- the details panel ---------------------------------------------------------
let detailsOpen: string | null = null;
// A tab the panel is asked to show, counted so that the same tab can be asked for again.
export type OrvoDetailsTab = "sessions" | "documents" | "habits" | "changes";

let detailsTab: { tab: OrvoDetailsTab; n: number } | null = null;
const detailsListeners = new Set<() => void>();

/** Opens the orvo's details panel (on `tab` when given), or closes it with null. */
export function openOrvoDetails(id: string | null, tab?: OrvoDetailsTab): void {
  detailsOpen = id;
  if (id && tab) detailsTab = { tab, n: (detailsTab?.n ?? 0) + 1 };
  for (const l of [...detailsListeners]) l();
}

export const orvoDetailsOpen = (): string | null => detailsOpen;

export function onOrvoDetailsChange(listener: () => void): () => void {
  detailsListeners.add(listener);
  return () => detailsListeners.delete(listener);
}

export function useOrvoDetailsOpen(): string | null {
  return useSyncExternalStore(onOrvoDetailsChange, () => detailsOpen);
}

/** The last tab the panel was asked to show. */
export const orvoDetailsTabRequest = (): { tab: OrvoDetailsTab; n: number } | null => detailsTab;

export function useOrvoDetailsTabRequest(): { tab: OrvoDetailsTab; n: number } | null {
  return useSyncExternalStore(onOrvoDetailsChange, orvoDetailsTabRequest);
}

// --- opening an orvo -----------------------------------------------------------
// The workspace shows an orvo's conversation; until it registers its opener,
// opening an orvo shows its details.
let opener: ((id: string) => void) | null = null;

export function setOrvoOpener(next: ((id: string) => void) | null): void {
  opener = next;
}

export function openOrvo(id: string): void {
  setOpenOrvo(id);
  if (opener) opener(id);
  else openOrvoDetails(id);
}

/** A new orvo: its conversation opens with its settings dialog over it. */
export function newOrvo(projects: readonly string[] = []): OrvoEntry {
  const entry = createOrvo(projects);
  openOrvo(entry.id);
  openOrvoSettings(entry.id);
  return entry;
}

export const orvoKeptText = (name: string): string => `${name} was not deleted, because its conversation could not be deleted.`;

/** Deletes an orvo after asking: its conversation goes with it (its files stay on disk). */
export async function deleteOrvoAfterAsking(entry: OrvoEntry, removeBackground?: (project: string) => Promise<unknown>): Promise<void> {
  const name = orvoDisplayName(entry);
  const yes = await showDialog({
    message: `Delete ${name}? Its conversation will be deleted and its habits stop. This can’t be undone.`,
    kind: "warning",
    confirmLabel: "Delete orvo",
  });
  if (!yes) return;
  const host = orvoSessionHost();
  if (entry.sessionId && host) {
    try {
      await host.removeSession(entry.sessionId);
    } catch (e) {
      // The orvo stays with its conversation: deleting one without the other would lose it.
      console.warn("[orvex] could not delete the orvo's conversation", e);
      await showDialog({ message: orvoKeptText(name), kind: "error" });
      return;
    }
  }
  removeOrvo(entry.id, removeBackground);
}

// --- one orvo's files ----------------------------------------------------------
/**
 * The orvo's files, reloaded on open, on every save, when the window regains
 * focus and when its session starts or stops working (its turns may change them).
 */
export function useOrvoFiles(id: string | null): { files: OrvoFiles | null; reload(): void } {
  const [files, setFiles] = useState<OrvoFiles | null>(null);
  const [tick, setTick] = useState(0);
  const working = useOrvoRailData().states[id ?? ""]?.status === "working";
  useEffect(() => {
    if (!id) return;
    let live = true;
    agentFiles(id)
      .then((f) => live && setFiles(f))
      .catch((e) => console.warn("[orvex] could not load the orvo's files", e));
    return () => {
      live = false;
    };
  }, [id, tick, working]);
  useEffect(() => {
    const bump = () => setTick((t) => t + 1);
    const off = onOrvoFilesChanged(bump);
    window.addEventListener("focus", bump);
    return () => {
      off();
      window.removeEventListener("focus", bump);
    };
  }, []);
  return { files, reload: () => setTick((t) => t + 1) };
}
