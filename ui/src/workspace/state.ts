// The workspace window's state: project folder, sessions, tabs, docks and the
// small bookkeeping around them. Plain TypeScript with subscribers; views read
// it through `useWorkspace` and change it only through the actions.

import { useSyncExternalStore } from "react";
import { normalizeTerminalPanes, type WorkspaceTab } from "./model";
import type { Session } from "./sessions";
import type { DockRecord, DockSide, ProjectReturnMemory } from "./snapshot";

export interface VisitHistory {
  back: string[];
  forward: string[];
  current: string;
}

export interface WorkspaceState {
  projectCwd: string;
  sessions: Session[];
  tabs: WorkspaceTab[];
  activeTabId: string;
  docks: DockRecord[];
  lastDockSide?: DockSide;
  dirtyFileIds: ReadonlySet<string>;
  problemCounts: ReadonlyMap<string, number>;
  returnMemory: ProjectReturnMemory;
  visits: VisitHistory;
  /** Raised each time the focused chat's composer should take the keyboard focus. */
  composerFocusToken: number;
  dockFocused: boolean;
  /** A window started from a transfer never writes the stored workspace. */
  fromTransfer: boolean;
}

export const VISIT_LIMIT = 50;

type Listener = () => void;

export interface WorkspaceStore {
  get(): WorkspaceState;
  set(update: Partial<WorkspaceState> | ((s: WorkspaceState) => Partial<WorkspaceState> | null)): void;
  subscribe(listener: Listener): () => void;
}

/** The visit history after the active tab moved (not by a visit step). */
export function recordVisit(h: VisitHistory, next: string): VisitHistory {
  if (h.current === next) return h;
  let back = h.back;
  if (h.current && back[back.length - 1] !== h.current) back = [...back, h.current].slice(-VISIT_LIMIT);
  return { back, forward: [], current: next };
}

/** The history pruned to tabs that still exist. */
export function pruneVisits(h: VisitHistory, tabIds: ReadonlySet<string>, activeTabId: string): VisitHistory {
  const back = h.back.filter((id) => tabIds.has(id));
  const forward = h.forward.filter((id) => tabIds.has(id));
  let current = h.current;
  if (!tabIds.has(current)) current = tabIds.has(activeTabId) ? activeTabId : (back[back.length - 1] ?? forward[0] ?? "");
  while (back.length && back[back.length - 1] === current) back.pop();
  while (forward.length && forward[0] === current) forward.shift();
  if (back.length === h.back.length && forward.length === h.forward.length && current === h.current) return h;
  return { back, forward, current };
}

function normalizeTabs(tabs: WorkspaceTab[]): WorkspaceTab[] {
  let changed = false;
  const next = tabs.map((t) => {
    const n = normalizeTerminalPanes(t);
    if (n !== t) changed = true;
    return n;
  });
  return changed ? next : tabs;
}

export function createWorkspaceStore(initial: WorkspaceState): WorkspaceStore {
  let state: WorkspaceState = { ...initial, tabs: normalizeTabs(initial.tabs) };
  const listeners = new Set<Listener>();
  return {
    get: () => state,
    set(update) {
      const patch = typeof update === "function" ? update(state) : update;
      if (!patch) return;
      let next: WorkspaceState = { ...state, ...patch };
      let changed = false;
      for (const key of Object.keys(patch) as (keyof WorkspaceState)[]) if (state[key] !== next[key]) changed = true;
      if (!changed) return;
      if (next.tabs !== state.tabs) {
        const tabs = normalizeTabs(next.tabs);
        const ids = new Set(tabs.map((t) => t.id));
        const activeTabId = ids.has(next.activeTabId) ? next.activeTabId : (tabs[0]?.id ?? "");
        next = { ...next, tabs, activeTabId, visits: pruneVisits(next.visits, ids, activeTabId) };
      }
      if (next.activeTabId !== state.activeTabId && next.visits === state.visits) {
        next = { ...next, visits: recordVisit(next.visits, next.activeTabId) };
      }
      state = next;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export function useWorkspace<T>(store: WorkspaceStore, select: (s: WorkspaceState) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
