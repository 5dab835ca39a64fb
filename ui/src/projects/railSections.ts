// Sections other features show in the project rail (the orvos list at the
// top, the GitHub star prompt above the settings button), registered at start
// so the rail never imports upward.

import { useSyncExternalStore, type ComponentType } from "react";

export interface RailSectionProps {
  /** The current project folder. */
  current: string;
}

function railSlot<P extends object>() {
  let section: ComponentType<P> | null = null;
  const listeners = new Set<() => void>();
  const set = (next: ComponentType<P> | null): void => {
    section = next;
    for (const l of [...listeners]) l();
  };
  const use = (): ComponentType<P> | null =>
    useSyncExternalStore(
      (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
      () => section,
    );
  return { set, use };
}

/** What a project row's status slot is given. */
export interface RailProjectStatusProps {
  path: string;
}

const top = railSlot<RailSectionProps>();
const rowStatus = railSlot<RailProjectStatusProps>();
const bottom = railSlot<object>();

export const setRailTopSection = top.set;
export const useRailTopSection = top.use;
/** A section shown above the rail's settings button. */
export const setRailBottomSection = bottom.set;
export const useRailBottomSection = bottom.use;
/** The one status a feature may show in each project row (a remote machine's connection). */
export const setRailProjectStatus = rowStatus.set;
export const useRailProjectStatus = rowStatus.use;
