// The section settings show, remembered across starts. Whether settings are
// open, and with which anchor, is the workspace root's view state; the root
// hands the section it was opened for to `selectSettingsSection`.

import { useSyncExternalStore } from "react";
import { prefs, type SettingsSection } from "../lib/preferences";
import { isSettingsSection } from "./sections";

type Listener = () => void;
const listeners = new Set<Listener>();

function storedSection(): SettingsSection {
  const stored = prefs.settingsSection.load();
  return isSettingsSection(stored) ? stored : "general";
}

let section: SettingsSection = storedSection();

/** Shows and remembers a section; unknown ids change nothing. */
export function selectSettingsSection(next: string | null | undefined): void {
  if (!isSettingsSection(next)) return;
  prefs.settingsSection.save(next);
  if (next === section) return;
  section = next;
  for (const l of [...listeners]) l();
}

export const settingsSection = {
  get: (): SettingsSection => section,
  subscribe(listener: Listener): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

export function useSettingsSection(): SettingsSection {
  return useSyncExternalStore(settingsSection.subscribe, settingsSection.get);
}

/** Test hook: back to the stored section. */
export function resetSettingsSection(): void {
  section = storedSection();
  for (const l of [...listeners]) l();
}
