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

/** The app views open in this window, shown or kept with a tab, as the inset strip shows them. */
export function openAppViews(state: ViewState): AppViewKey[] {
  return state.search || state.tabbed.includes("search") ? ["search"] : [];
}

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
    closeView(name: AppViewKey): void {
      if (name === "search") views.closeSearch();
      else appViews.get(name)?.close();
    },
  };
}

export type ViewActions = ReturnType<typeof createViewActions>;
