// The working copy each project shows: a worktree chosen in the switcher, or
// the project folder itself. Held for this window's life only.

import { useCallback, useSyncExternalStore } from "react";
import { pathKey } from "../lib/paths";

export interface ActiveWorkingCopy {
  path: string;
  branch: string | null;
}

const active = new Map<string, ActiveWorkingCopy>();
const listeners = new Set<() => void>();

export const activeWorkingCopy = (project: string): ActiveWorkingCopy | null => active.get(pathKey(project)) ?? null;

/** Makes `copy` the project's working copy; null (or the project folder) goes back to the folder. */
export function setActiveWorkingCopy(project: string, copy: ActiveWorkingCopy | null): void {
  const key = pathKey(project);
  if (!copy || pathKey(copy.path) === key) active.delete(key);
  else active.set(key, copy);
  for (const l of [...listeners]) l();
}

export function useActiveWorkingCopy(project: string): ActiveWorkingCopy | null {
  const subscribe = useCallback((l: () => void) => {
    listeners.add(l);
    return () => listeners.delete(l);
  }, []);
  return useSyncExternalStore(subscribe, () => activeWorkingCopy(project));
}
