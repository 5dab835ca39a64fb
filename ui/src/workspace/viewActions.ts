// Opening and closing the window's full-window views: the rules that hold
// before any view opens (notes only while enabled, a link with no view open
// goes to the browser's side panel) and the open views as the inset layout's
// app-view tabs.

import { prefs } from "../lib/preferences";
import type { AppViewKey } from "./strip";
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

export interface ViewActionDeps {
  notesEnabled(): boolean;
}

const defaultDeps: ViewActionDeps = { notesEnabled: () => prefs.notesEnabled.load() };

/** The app views open in this window, as the inset strip shows them. */
export function openAppViews(state: ViewState): AppViewKey[] {
  return state.search ? ["search"] : [];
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
      // The other views' features are not part of this window yet.
      return false;
    },
    closeView(name: AppViewKey): void {
      if (name === "search") views.closeSearch();
    },
  };
}

export type ViewActions = ReturnType<typeof createViewActions>;
