// The window's full-window views and palette: which is open, with what. The
// root draws them from here; keys, menus and view openers change them.

import { useSyncExternalStore } from "react";
import type { AppViewKey } from "./strip";

export interface SettingsTarget {
  section?: string;
  anchor?: string;
}

export interface ViewState {
  search: boolean;
  /** Open settings with the section asked for, or null. */
  settings: SettingsTarget | null;
  /** The go-to-file palette: its starting query and a key that remounts it on every open. */
  palette: { query: string; key: number } | null;
  /** The project's file search panel: its focus token while open, else null. */
  fileSearch: number | null;
  /** The app views that keep a tab in the inset layout, shown or not (they stay mounted, hidden, while not shown). */
  tabbed: readonly string[];
  /** The orvo whose conversation covers the panes, with its chat session, or null. */
  orvo: { orvoId: string; sessionId: string } | null;
  /** The orvos with a tab in the inset layout, shown or not. */
  orvoTabs: readonly string[];
}

/** A full-window view another feature provides (inbox, notes, the whiteboard ...). */
export interface AppViewSurface {
  open(): void;
  close(): void;
  /** Whether the view is shown now, with a listener for its changes; only such views get a tab in the inset strip. */
  shown?(): boolean;
  subscribe?(listener: () => void): () => void;
}

const appViews = new Map<AppViewKey, AppViewSurface>();

/** A view's feature registers how it opens and closes; until then the view is not offered. */
export function registerAppView(key: AppViewKey, surface: AppViewSurface | null): void {
  if (surface) appViews.set(key, surface);
  else appViews.delete(key);
}

export const appViewSurface = (key: AppViewKey): AppViewSurface | undefined => appViews.get(key);
export const registeredAppViews = (): AppViewSurface[] => [...appViews.values()];

/** The registered views shown now. */
const shownAppViews = (): AppViewKey[] => [...appViews].filter(([, surface]) => surface.shown?.()).map(([key]) => key);

/** Closes the registered views shown now; a view with a tab in the inset layout keeps it and stays mounted, hidden. */
function closeAppViews(): void {
  for (const key of shownAppViews()) appViews.get(key)?.close();
}

const withoutTab = (tabbed: readonly string[], view: string) => (tabbed.includes(view) ? tabbed.filter((v) => v !== view) : tabbed);

export type ViewStore = ReturnType<typeof createViewStore>;

export function createViewStore(initial: Partial<ViewState> = {}) {
  let state: ViewState = { search: false, settings: null, palette: null, fileSearch: null, tabbed: [], orvo: null, orvoTabs: [], ...initial };
  const listeners = new Set<() => void>();
  let paletteKey = 0;
  /** The surfaces open when settings opened. */
  let behindSettings: { search: boolean; views: AppViewKey[] } | null = null;
  const set = (patch: Partial<ViewState>) => {
    const next = { ...state, ...patch };
    if ((Object.keys(patch) as (keyof ViewState)[]).every((k) => next[k] === state[k])) return;
    state = next;
    for (const l of [...listeners]) l();
  };
  return {
    get: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** Whether a surface covers the tabs (the palette is not one). */
    surfaceOpen: () => state.search || state.settings !== null || shownAppViews().length > 0,
    /** Closes every full-window surface, the orvo view with them. */
    closeSurfaces: () => {
      behindSettings = null;
      closeAppViews();
      set({ search: false, settings: null, orvo: null });
    },
    openSearch: () => {
      closeAppViews();
      set({ search: true, settings: null, orvo: null });
    },
    /** Shows an orvo's conversation over the panes (closing the surfaces), or hides it. */
    showOrvo: (orvo: ViewState["orvo"]) => {
      if (orvo) {
        behindSettings = null;
        closeAppViews();
      }
      set(orvo ? { orvo, search: false, settings: null } : { orvo: null });
    },
    /** Closes search, and its tab with it. */
    closeSearch: () => set({ search: false, tabbed: withoutTab(state.tabbed, "search") }),
    /** Takes an app view's tab away. */
    dropTab: (view: string) => set({ tabbed: withoutTab(state.tabbed, view) }),
    /** Gives an app view a tab that outlives its being shown. */
    keepTab: (view: string) => {
      if (!state.tabbed.includes(view)) set({ tabbed: [...state.tabbed, view] });
    },
    /** Gives an orvo a tab that outlives its view being shown. */
    keepOrvoTab: (orvoId: string) => {
      if (!state.orvoTabs.includes(orvoId)) set({ orvoTabs: [...state.orvoTabs, orvoId] });
    },
    /** Keeps the orvo tabs whose orvo passes `keep`. */
    keepOrvoTabsOf: (keep: (orvoId: string) => boolean) => {
      if (!state.orvoTabs.every(keep)) set({ orvoTabs: state.orvoTabs.filter(keep) });
    },
    dropTabs: () => {
      if (state.tabbed.length || state.orvoTabs.length) set({ tabbed: [], orvoTabs: [] });
    },
    /** Opens settings over the other surfaces, which come back when settings close. */
    openSettings: (target: SettingsTarget = {}) => {
      if (state.settings === null) behindSettings = { search: state.search, views: shownAppViews() };
      closeAppViews();
      set({ settings: target, search: false, palette: null });
    },
    closeSettings: () => {
      if (state.settings === null) return;
      const restore = behindSettings;
      behindSettings = null;
      set({ settings: null, search: restore?.search ?? false });
      for (const key of restore?.views ?? []) appViews.get(key)?.open();
    },
    /** Opens the palette with a query, closing the surfaces. */
    openPalette: (query: string) => {
      closeAppViews();
      set({ search: false, settings: null, palette: { query, key: ++paletteKey } });
    },
    closePalette: () => set({ palette: null }),
    /** Opens the file search panel (or raises its focus token), closing the surfaces. */
    openFileSearch: () => {
      closeAppViews();
      set({ search: false, settings: null, fileSearch: (state.fileSearch ?? 0) + 1 });
    },
    closeFileSearch: () => set({ fileSearch: null }),
  };
}

export function useViews<T>(store: ViewStore, pick: (s: ViewState) => T): T {
  return useSyncExternalStore(store.subscribe, () => pick(store.get()));
}
