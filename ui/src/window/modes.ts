// The window's two full-window modes beside the tabs: Focus (chats of every
// project side by side) and Zen (a small panel of up to four chats that the
// core shrinks, widens and pins). When each is entered and left, which chats
// enter and leave their grids, and what happens to the project folder.

import { useSyncExternalStore } from "react";
import { addToFocus, bringIntoView, focusIds, keepOnlyInFocus, loadFocusGrid, nextFocusAfterRemoval, removeFromFocus, saveFocusGrid, type FocusGrid } from "../focus";
import { isProjectFolder } from "../lib/paths";
import { isOrvoSession } from "../sessionStore";
import {
  createZenWindowController,
  EMPTY_ZEN_GRID,
  initialZenGrid,
  normalizeZenGrid,
  placeAtSlot,
  placeChat,
  zenGridOf,
  zenShownIds,
  type ZenGrid,
  type ZenPlacement,
  type ZenTool,
  type ZenWindowController,
} from "../zen";
import type { WindowActions } from "./windowActions";
import { windowLabel } from "../workspace";
import { newSession, type Session } from "../workspace";

export interface ModeState {
  focus: boolean;
  focusGrid: FocusGrid;
  zen: boolean;
  zenGrid: ZenGrid;
  zenTool: ZenTool;
  /** The chat last focused in a grid. */
  chosen: string | null;
  capacity: number;
}

/** Working: busy, or running background tasks. */
export const isWorking = (s: Session) => !!s.busy || !!(s as { backgroundTasks?: unknown[] }).backgroundTasks?.length;

/** Listed: the sidebar shows it (not an inbox question, a worker of a lead, or an orvo's session). */
export function isListed(s: Session): boolean {
  const x = s as Session & { ephemeral?: boolean; hiddenFromSidebar?: boolean; orchestrationLeadId?: unknown };
  return !x.ephemeral && !x.inboxAsk && !x.hiddenFromSidebar && !x.orchestrationLeadId && !isOrvoSession(s.id);
}

export type ModeStore = ReturnType<typeof createModeStore>;

export function createModeStore(root: WindowActions, controllerFor: (host: Parameters<typeof createZenWindowController>[0], label: string) => ZenWindowController = createZenWindowController) {
  const { store } = root;
  let state: ModeState = { focus: false, focusGrid: loadFocusGrid(), zen: false, zenGrid: EMPTY_ZEN_GRID, zenTool: "chat", chosen: null, capacity: 4 };
  const listeners = new Set<() => void>();
  let rememberedFolder: string | null = null;
  let enteredFromFocus = false;
  let leaveFocusToo = false;
  let entering = false;
  let seenLive = new Set<string>();
  let previousWorking = new Set<string>();
  const loading = new Set<string>();

  const set = (patch: Partial<ModeState>) => {
    const next = { ...state, ...patch };
    if (patch.focusGrid && patch.focusGrid !== state.focusGrid) saveFocusGrid(patch.focusGrid);
    state = next;
    for (const l of [...listeners]) l();
  };
  const live = () => store.get().sessions;
  const sessionOf = (id: string) => live().find((s) => s.id === id) ?? null;
  const askComposer = () => store.set({ dockFocused: false, composerFocusToken: store.get().composerFocusToken + 1 });

  const activeGrid = (): FocusGrid => (state.zen ? state.zenGrid : state.focusGrid);
  const setActiveGrid = (grid: FocusGrid) => (state.zen ? set({ zenGrid: normalizeZenGrid(grid) }) : set({ focusGrid: grid }));
  const focusedGridChat = (): string | null => {
    const ids = focusIds(activeGrid());
    return state.chosen && ids.includes(state.chosen) ? state.chosen : (ids[0] ?? null);
  };
  const workingListed = () => live().filter((s) => isWorking(s) && isListed(s));

  function focusedSession(): string | null {
    const s = store.get();
    const tab = s.tabs.find((t) => t.id === s.activeTabId);
    return tab && s.sessions.some((x) => x.id === tab.focusedId) ? tab.focusedId : null;
  }

  function restoreFolder(): void {
    if (rememberedFolder) store.set({ projectCwd: rememberedFolder });
    rememberedFolder = null;
  }

  const controller = controllerFor(
    {
      showZen(on) {
        if (on) {
          enteredFromFocus = state.focus;
          const preferredRaw = enteredFromFocus ? focusedGridChat() : focusedSession();
          const preferred = preferredRaw && sessionOf(preferredRaw) && isListed(sessionOf(preferredRaw)!) ? preferredRaw : null;
          const working = workingListed().map((s) => s.id).reverse();
          if (!enteredFromFocus) rememberedFolder = store.get().projectCwd;
          set({ zenGrid: initialZenGrid(preferred, working), zenTool: "chat", zen: true, focus: true });
          askComposer();
          return;
        }
        if (!state.zen) return;
        const shown = zenShownIds(state.zenGrid);
        seenLive = new Set();
        set({ zen: false });
        if (entering) {
          // A failed enter leaves the mode as it was.
          if (!enteredFromFocus) {
            rememberedFolder = null;
            set({ focus: false });
          }
          return;
        }
        if (enteredFromFocus && !leaveFocusToo) set({ focusGrid: shown.reduce(addToFocus, state.focusGrid) });
        else {
          restoreFolder();
          set({ focus: false });
        }
        leaveFocusToo = false;
        askComposer();
      },
      fadeRoot: () => document.querySelector<HTMLElement>("[data-workspace-root]"),
      openSettings: () => root.views.openSettings(),
    },
    windowLabel(),
  );

  function toggleFocusMode(): void {
    if (state.zen) {
      leaveFocusToo = true;
      void controller.leave();
      return;
    }
    if (state.focus) {
      seenLive = new Set();
      restoreFolder();
      set({ focus: false });
      askComposer();
      return;
    }
    set({ focusGrid: workingListed().map((s) => s.id).reduce(addToFocus, state.focusGrid) });
    askComposer();
    rememberedFolder = store.get().projectCwd;
    set({ focus: true });
  }

  function focusGridChat(id: string): void {
    set({ chosen: id });
    askComposer();
  }

  function removeFromGrid(id: string): void {
    if (focusedGridChat() === id) set({ chosen: nextFocusAfterRemoval(activeGrid(), id, (x) => sessionOf(x)?.cwd ?? null) });
    setActiveGrid(removeFromFocus(activeGrid(), id));
  }

  function showInGrid(id: string): void {
    if (state.zen) {
      const shown = zenShownIds(state.zenGrid);
      const focused = focusedGridChat();
      const slot = focused ? Math.max(0, shown.indexOf(focused)) : 0;
      set({ zenGrid: placeAtSlot(state.zenGrid, slot, id) });
    } else {
      set({ focusGrid: bringIntoView(addToFocus(state.focusGrid, id), id, focusedGridChat(), state.capacity) });
    }
    set({ chosen: id });
    askComposer();
  }

  function newSessionIn(folder: string): Session {
    const focused = focusedGridChat();
    const like = focused ? sessionOf(focused) : null;
    const s = newSession({ cwd: folder, harness: like?.harness, runtimeMode: like?.runtimeMode });
    store.set({ sessions: [...store.get().sessions, s] });
    return s;
  }

  function startChatInGrid(folder: string): void {
    showInGrid(newSessionIn(folder).id);
  }

  function newChatInGrid(): void {
    const focused = focusedGridChat();
    startChatInGrid((focused && sessionOf(focused)?.cwd) || root.projects.currentFolder());
  }

  async function showInZen(placement: ZenPlacement, id: string): Promise<void> {
    const s = await root.sessions.loadSession(id);
    if (!s || !state.zen) return;
    set({ zenGrid: placeChat(state.zenGrid, placement, id), zenTool: "chat", chosen: id });
    askComposer();
  }

  function newChatInZen(placement: ZenPlacement | null, folder?: string): void {
    const shown = zenShownIds(state.zenGrid);
    const target = typeof placement === "number" ? shown[placement] : placement ? placement.target : shown[0];
    const from = (target && sessionOf(target)?.cwd) || root.projects.currentFolder();
    const s = newSessionIn(folder || from);
    set({ zenGrid: placeChat(state.zenGrid, placement ?? shown.length, s.id), chosen: s.id });
    askComposer();
  }

  /** Follows the live sessions: new working chats join Focus, gone chats leave the grid, missing ones load. */
  function observe(): void {
    const sessions = live();
    const working = new Set(sessions.filter(isWorking).map((s) => s.id));
    if (state.focus && !state.zen) {
      let grid = state.focusGrid;
      for (const s of sessions) if (working.has(s.id) && !previousWorking.has(s.id) && isListed(s)) grid = addToFocus(grid, s.id);
      if (grid !== state.focusGrid) set({ focusGrid: grid });
    }
    previousWorking = working;
    if (!state.focus) return;
    const liveIds = new Set(sessions.map((s) => s.id));
    const grid = activeGrid();
    const gone = new Set<string>();
    for (const id of focusIds(grid)) {
      if (liveIds.has(id)) seenLive.add(id);
      else if (seenLive.has(id)) {
        gone.add(id);
        seenLive.delete(id);
      } else if (!loading.has(id)) {
        loading.add(id);
        void root.sessions.loadSession(id).then((s) => {
          loading.delete(id);
          if (!s) setActiveGrid(removeFromFocus(activeGrid(), id));
        });
      }
    }
    if (gone.size) setActiveGrid(keepOnlyInFocus(grid, (id) => !gone.has(id)));
    if (state.zen && zenShownIds(state.zenGrid).length === 0) {
      const latest = workingListed().at(-1);
      if (latest) set({ zenGrid: zenGridOf([latest.id]) });
    }
    // The project folder follows the focused grid chat.
    const focused = focusedGridChat();
    const folder = focused ? sessionOf(focused)?.cwd : null;
    if (folder && isProjectFolder(folder) && folder !== store.get().projectCwd) store.set({ projectCwd: folder });
  }

  return {
    get: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    controller,
    focusedGridChat,
    toggleFocusMode,
    /** Leaves Zen when it is on, else enters it; ignored while one runs. */
    async toggleZen(): Promise<void> {
      const c = controller.state();
      if (c.busy) return;
      if (c.on) return controller.leave();
      entering = true;
      try {
        await controller.enter();
      } finally {
        entering = false;
      }
    },
    exitZenToSettings: () => {
      leaveFocusToo = true;
      return controller.openSettingsFromZen();
    },
    focusGridChat,
    removeFromGrid,
    removeManyFromGrid(ids: readonly string[]) {
      const focused = focusedGridChat();
      if (focused && ids.includes(focused)) {
        const others = keepOnlyInFocus(activeGrid(), (id) => id === focused || !ids.includes(id));
        set({ chosen: nextFocusAfterRemoval(others, focused, (x) => sessionOf(x)?.cwd ?? null) });
      }
      setActiveGrid(keepOnlyInFocus(activeGrid(), (id) => !ids.includes(id)));
    },
    showInGrid,
    startChatInGrid,
    newChatInGrid,
    openChatInGrid: async (id: string) => {
      if (await root.sessions.loadSession(id)) showInGrid(id);
    },
    setFocusGrid: (grid: FocusGrid) => set({ focusGrid: grid }),
    setZenGrid: (grid: ZenGrid) => set({ zenGrid: normalizeZenGrid(grid) }),
    setZenTool: (tool: ZenTool) => set({ zenTool: tool }),
    setGridCapacity(capacity: number): void {
      if (capacity !== state.capacity) set({ capacity });
    },
    showInZen,
    newChatInZen,
    observe,
  };
}

export function useModes<T>(modes: ModeStore, pick: (s: ModeState) => T): T {
  return useSyncExternalStore(modes.subscribe, () => pick(modes.get()));
}
