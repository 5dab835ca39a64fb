// What the rail shows of each orvo beside its record: the orvo whose
// conversation is open, the status of each orvo's session and the number of
// replies it got while it was not open. The workspace publishes it.

import { useSyncExternalStore } from "react";
import type { OrvoStatus } from "./roster";

export interface OrvoRailData {
  activeId: string | null;
  /** Orvo id → the status of its session and what it is doing. */
  states: Readonly<Record<string, { status: OrvoStatus; activity: string | null }>>;
  /** Orvo id → new replies since it was last open. */
  unseenCounts: Readonly<Record<string, number>>;
}

const EMPTY: OrvoRailData = { activeId: null, states: {}, unseenCounts: {} };
let data: OrvoRailData = EMPTY;
const listeners = new Set<() => void>();

function sameRecord<T>(a: Readonly<Record<string, T>>, b: Readonly<Record<string, T>>, same: (x: T, y: T) => boolean): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => k in b && same(a[k], b[k]));
}

/** Publishes the rail data; an equal one changes nothing. */
export function publishOrvoRailData(next: OrvoRailData | null): void {
  const value = next ?? EMPTY;
  if (
    value.activeId === data.activeId &&
    sameRecord(value.states, data.states, (x, y) => x.status === y.status && x.activity === y.activity) &&
    sameRecord(value.unseenCounts, data.unseenCounts, (x, y) => x === y)
  )
    return;
  data = value;
  for (const l of [...listeners]) l();
}

export const orvoRailData = (): OrvoRailData => data;

export function useOrvoRailData(): OrvoRailData {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => data,
  );
}

/** The badge text: the count, "99+" above 99. */
export const unreadBadge = (n: number): string => (n > 99 ? "99+" : String(n));

/** The row's accessible label: name, activity or "idle", and the new replies. */
export function orvoRowLabel(name: string, activity: string | null, unread: number): string {
  const parts = [name, activity ?? "idle"];
  if (unread > 0) parts.push(unread === 1 ? "1 new reply" : `${unread} new replies`);
  return parts.join(", ");
}
