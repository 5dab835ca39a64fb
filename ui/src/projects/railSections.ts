// A section another feature shows at the top of the project rail (the orvos
// list), registered at start so the rail never imports upward.

import { useSyncExternalStore, type ComponentType } from "react";

export interface RailSectionProps {
  /** The current project folder. */
  current: string;
}

let section: ComponentType<RailSectionProps> | null = null;
const listeners = new Set<() => void>();

export function setRailTopSection(next: ComponentType<RailSectionProps> | null): void {
  section = next;
  for (const l of [...listeners]) l();
}

export function useRailTopSection(): ComponentType<RailSectionProps> | null {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => section,
  );
}
