// Opening and closing the window's full-window views: the rules that hold
// before any view opens (notes only while enabled, a link with no view open
// goes to the browser's side panel) and the open views as the inset layout's
// app-view tabs.

import { prefs } from "../lib/preferences";
import { NEW_TAB_VIEWS, type AppViewKey } from "./strip";
import type { ViewState, ViewStore } from "./viewState";

/** The browser feature's two ways of showing a link: its full view, or the side panel beside the panes. */
export interface BrowserSurface {
  showInView(url: string): void;
  openSidePanel(url: string): void;
}

let browser: BrowserSurface | null = null;

/** The browser feature registers where links go; until then links open nowhere. */
export function registerBrowserSurface(surface: BrowserSurface | null): void {
  browser = surface;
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

export interface ViewActionDeps {
  notesEnabled(): boolean;
}

const defaultDeps: ViewActionDeps = { notesEnabled: () => prefs.notesEnabled.load() };

/** The views the new-tab menu offers, in its order: those that can open here, notes only while enabled. */
export function newTabViews(deps: ViewActionDeps = defaultDeps): AppViewKey[] {
  return NEW_TAB_VIEWS.filter((key) => appViews.has(key) && (key !== "notes" || deps.notesEnabled()));
}

/** The views the inset strip gives a tab, in the order their tabs first come. */
const STRIP_VIEWS: readonly AppViewKey[] = ["search", "whiteboard"];

const surfaceShown = (key: AppViewKey): boolean => appViews.get(key)?.shown?.() ?? false;

/** The app view shown over the panes: search covers the others. */
export function shownAppView(state: ViewState, shown: (key: AppViewKey) => boolean = surfaceShown): AppViewKey | null {
  if (state.search) return "search";
  return STRIP_VIEWS.find((key) => key !== "search" && shown(key)) ?? null;
}

/** The app views open in this window, shown or kept with a tab, as the inset strip shows them. */
export function openAppViews(state: ViewState, shown: (key: AppViewKey) => boolean = surfaceShown): AppViewKey[] {
  return STRIP_VIEWS.filter((key) => (key === "search" ? state.search : shown(key)) || state.tabbed.includes(key));
}

/** Listens to every registered view that reports being shown. */
export function subscribeShownViews(listener: () => void): () => void {
  const stops = [...appViews.values()].map((surface) => surface.subscribe?.(listener));
  return () => stops.forEach((stop) => stop?.());
}

/** The registered views shown now, as one comparable text. */
export const shownViewsKey = (): string => STRIP_VIEWS.filter(surfaceShown).join(" ");

export function createViewActions(views: ViewStore, deps: ViewActionDeps = defaultDeps) {
  return {
    /** Opens a view; answers whether anything opened. */
    openView(name: AppViewKey, options: { url?: string } = {}): boolean {
      if (name === "notes" && !deps.notesEnabled()) return false;
      if (name === "browser" && options.url) {
        if (!browser) return false;
        // With no view open a link goes beside the panes instead of covering them.
        if (!views.surfaceOpen()) {
          browser.openSidePanel(options.url);
          return true;
        }
        browser.showInView(options.url);
        return true;
      }
      if (name === "search") {
        views.openSearch();
        return true;
      }
      const surface = appViews.get(name);
      if (!surface) return false;
      views.closeSurfaces();
      surface.open();
      return true;
    },
    /** Closes a view and its tab. */
    closeView(name: AppViewKey): void {
      if (name === "search") return views.closeSearch();
      appViews.get(name)?.close();
      views.dropTab(name);
    },
    /** Hides the shown views for a workspace tab; their tabs stay. */
    hideViews(): void {
      views.closeSurfaces();
      for (const surface of appViews.values()) if (surface.shown?.()) surface.close();
    },
  };
}

export type ViewActions = ReturnType<typeof createViewActions>;
