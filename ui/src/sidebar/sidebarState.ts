// The state of one session sidebar: the project's stored sessions, its
// folders and group flags, the filters, the search, the page of loose
// sessions, the multi-selection, renames, dismissed runs and the list drop
// target. Plain TypeScript with subscribers; the views read it through
// `useSidebar` and change it only through these actions.

import { useSyncExternalStore } from "react";
import { isProjectFolder } from "../lib/paths";
import { loadFilters, saveFilters, type SessionFilters } from "./filters";
import {
  dropOnList,
  pruneFolders,
  readFolders,
  readGroupFlag,
  subscribeFolders,
  writeFolders,
  writeGroupFlag,
  type FolderList,
  type GroupFlag,
  type ListDropTarget,
} from "./folders";
import { PAGE_SIZE, type SidebarSession } from "./sessionList";
import { clickSession, pruneSelection, type ClickInput, type ClickResult } from "./selection";

export type LoadStatus = "idle" | "loading" | "ready" | "error";

export interface SidebarState {
  project: string;
  stored: readonly SidebarSession[];
  status: LoadStatus;
  folders: FolderList;
  collapsed: Record<GroupFlag, boolean>;
  /** The Drafts group opened for this view (not stored). */
  draftsOpened: boolean;
  filters: SessionFilters;
  query: string;
  pageSize: number;
  selection: ReadonlySet<string>;
  anchor: string | null;
  renaming: string | null;
  renamingFolder: string | null;
  dismissed: ReadonlyMap<string, string>;
  dropTarget: ListDropTarget | null;
  pendingNew: ReadonlySet<string>;
  /** Raised whenever the list should scroll back to its top. */
  scrollToken: number;
}

export interface SidebarDeps {
  listSessions(project: string): Promise<SidebarSession[]>;
}

const NONE: ReadonlySet<string> = new Set();

function projectState(project: string): Pick<SidebarState, "project" | "folders" | "collapsed" | "draftsOpened" | "renaming" | "renamingFolder" | "dropTarget" | "pendingNew"> {
  return {
    project,
    folders: readFolders(project),
    collapsed: { pinned: readGroupFlag(project, "pinned"), reminders: readGroupFlag(project, "reminders"), drafts: readGroupFlag(project, "drafts") },
    draftsOpened: false,
    renaming: null,
    renamingFolder: null,
    dropTarget: null,
    pendingNew: NONE,
  };
}

export type SidebarStore = ReturnType<typeof createSidebarState>;

export function createSidebarState(deps: SidebarDeps, project = "") {
  let state: SidebarState = {
    ...projectState(project),
    stored: [],
    status: "idle",
    filters: loadFilters(),
    query: "",
    pageSize: PAGE_SIZE,
    selection: NONE,
    anchor: null,
    dismissed: new Map(),
    scrollToken: 0,
  };
  const listeners = new Set<() => void>();
  let loadCounter = 0;
  let stopFolders: () => void = () => {};

  const get = () => state;
  function set(patch: Partial<SidebarState>): void {
    let changed = false;
    for (const k of Object.keys(patch) as (keyof SidebarState)[]) if (patch[k] !== state[k]) changed = true;
    if (!changed) return;
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  }
  function storeFolders(list: FolderList): void {
    if (list === state.folders) return;
    set({ folders: list });
    writeFolders(state.project, list);
  }
  function watchFolders(): void {
    stopFolders();
    stopFolders = subscribeFolders(state.project, () => {
      const next = readFolders(state.project);
      if (JSON.stringify(next) !== JSON.stringify(state.folders)) set({ folders: next });
    });
  }

  async function reload(): Promise<void> {
    const project = state.project;
    const n = ++loadCounter;
    if (!isProjectFolder(project) || project.startsWith("remote://")) {
      set({ stored: [], status: "ready" });
      return;
    }
    if (state.status !== "ready") set({ status: "loading" });
    try {
      const list = await deps.listSessions(project);
      if (n !== loadCounter) return;
      set({ stored: list, status: "ready" });
    } catch {
      if (n !== loadCounter) return;
      set({ status: "error" });
    }
  }

  watchFolders();

  return {
    get,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose(): void {
      stopFolders();
      listeners.clear();
      loadCounter++;
    },
    reload,

    setProject(project: string): void {
      if (project === state.project && state.status !== "idle") return;
      set({ ...projectState(project), stored: [], status: "idle", pageSize: PAGE_SIZE, selection: NONE, anchor: null, scrollToken: state.scrollToken + 1 });
      watchFolders();
      void reload();
    },

    /** A stored record changed by an action, without waiting for the next load. */
    patchStored(id: string, patch: Partial<SidebarSession>): void {
      if (!state.stored.some((s) => s.id === id)) return;
      set({ stored: state.stored.map((s) => (s.id === id ? { ...s, ...patch } : s)) });
    },
    removeStored(ids: readonly string[]): void {
      const gone = new Set(ids);
      if (!state.stored.some((s) => gone.has(s.id))) return;
      set({ stored: state.stored.filter((s) => !gone.has(s.id)) });
    },

    // ---- filters, search, paging ------------------------------------------------
    setFilters(filters: SessionFilters): void {
      saveFilters(filters);
      set({ filters, pageSize: PAGE_SIZE, scrollToken: state.scrollToken + 1 });
    },
    setQuery(query: string): void {
      if (query === state.query) return;
      set({ query, pageSize: PAGE_SIZE, scrollToken: state.scrollToken + 1 });
    },
    growPage(): void {
      set({ pageSize: state.pageSize + PAGE_SIZE });
    },

    // ---- groups and folders --------------------------------------------------------
    toggleGroup(which: GroupFlag): void {
      if (state.query.trim()) return;
      if (which === "drafts" && state.draftsOpened) {
        set({ draftsOpened: false, collapsed: { ...state.collapsed, drafts: true } });
        writeGroupFlag(state.project, "drafts", true);
        return;
      }
      const value = !state.collapsed[which];
      set({ collapsed: { ...state.collapsed, [which]: value } });
      writeGroupFlag(state.project, which, value);
    },
    expandGroup(which: GroupFlag): void {
      if (!state.collapsed[which]) return;
      set({ collapsed: { ...state.collapsed, [which]: false } });
      writeGroupFlag(state.project, which, false);
    },
    openDrafts(): void {
      if (state.collapsed.drafts) set({ draftsOpened: true });
    },
    changeFolders(change: (list: FolderList) => FolderList): void {
      storeFolders(change(state.folders));
    },
    /** Drops folder members that are no session any more; only once the list has loaded. */
    pruneFolders(known: ReadonlySet<string>): void {
      if (state.status !== "ready") return;
      const all = new Set(known);
      for (const id of state.pendingNew) all.add(id);
      storeFolders(pruneFolders(state.folders, all));
    },
    dropOnList(draggedId: string, target: ListDropTarget): void {
      const result = dropOnList(state.folders, draggedId, target);
      set({ dropTarget: null });
      storeFolders(result.list);
      if (result.created && result.folderId) set({ renamingFolder: result.folderId });
    },
    setDropTarget(target: ListDropTarget | null): void {
      const same =
        target === state.dropTarget ||
        (!!target && !!state.dropTarget && JSON.stringify(target) === JSON.stringify(state.dropTarget));
      if (!same) set({ dropTarget: target });
    },
    /** A session just created from a folder's footer joins that folder. */
    addPendingToFolder(id: string, folderId: string, add: (list: FolderList) => FolderList): void {
      const pending = new Set(state.pendingNew);
      pending.add(id);
      set({ pendingNew: pending, query: "" });
      storeFolders(add(state.folders));
    },
    forgetPending(seen: ReadonlySet<string>): void {
      if (![...state.pendingNew].some((id) => seen.has(id))) return;
      set({ pendingNew: new Set([...state.pendingNew].filter((id) => !seen.has(id))) });
    },

    // ---- selection and renames -------------------------------------------------
    click(input: Omit<ClickInput, "selection" | "anchor">): ClickResult {
      const result = clickSession({ ...input, selection: state.selection, anchor: state.anchor });
      set({ selection: result.selection, anchor: result.anchor });
      return result;
    },
    setSelection(ids: readonly string[]): void {
      set({ selection: ids.length ? new Set(ids) : NONE, anchor: ids.length ? state.anchor : null });
    },
    clearSelection(): void {
      if (state.selection.size || state.anchor) set({ selection: NONE, anchor: null });
    },
    pruneSelection(order: readonly string[]): void {
      const next = pruneSelection({ selection: state.selection, anchor: state.anchor }, order);
      if (next.selection !== state.selection || next.anchor !== state.anchor) set({ selection: next.selection, anchor: next.anchor });
    },
    startRename(id: string | null): void {
      set({ renaming: id });
    },
    startFolderRename(id: string | null): void {
      set({ renamingFolder: id });
    },
    dismissRun(id: string, runKey: string): void {
      const next = new Map(state.dismissed);
      next.set(id, runKey);
      set({ dismissed: next });
    },
  };
}

export function useSidebar<T>(store: SidebarStore, select: (s: SidebarState) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
