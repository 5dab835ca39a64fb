// Opening and closing the window's full-window views: the rules that hold
// before any view opens (notes only while enabled, a link with no view open
// goes to the browser's side panel) and the open views as the inset layout's
// app-view tabs.

import { prefs } from "../lib/preferences";
import { NEW_TAB_VIEWS, type AppViewKey } from "./strip";
import { appViewSurface, registeredAppViews, registerAppView, type AppViewSurface, type ViewState, type ViewStore } from "./viewState";

export { registerAppView, type AppViewSurface };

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

/** The views the new-tab menu offers, in its order: those that can open here, notes only while enabled. */
export function newTabViews(deps: ViewActionDeps = defaultDeps): AppViewKey[] {
  return NEW_TAB_VIEWS.filter((key) => !!appViewSurface(key) && (key !== "notes" || deps.notesEnabled()));
}

/** The views the inset strip gives a tab, in the order their tabs first come. */
const STRIP_VIEWS: readonly AppViewKey[] = ["search", "inbox", "notes", "tasks", "kanban", "activity", "automations", "whiteboard", "clickup", "browser"];

const surfaceShown = (key: AppViewKey): boolean => appViewSurface(key)?.shown?.() ?? false;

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
  const stops = registeredAppViews().map((surface) => surface.subscribe?.(listener));
  return () => stops.forEach((stop) => stop?.());
}

/** The registered views shown now, as one comparable text. */
export const shownViewsKey = (): string => STRIP_VIEWS.filter(surfaceShown).join(" ");

/** The views the title bar's back closes first, in its order. */
const BACK_ORDER: readonly AppViewKey[] = ["search", "inbox", "notes", "tasks", "kanban", "activity", "automations", "whiteboard", "clickup", "browser"];

export function createViewActions(views: ViewStore, deps: ViewActionDeps = defaultDeps) {
  /** Closes a view and its tab. */
  const closeView = (name: AppViewKey): void => {
    if (name === "search") return views.closeSearch();
    appViewSurface(name)?.close();
    views.dropTab(name);
  };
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
      const surface = appViewSurface(name);
      if (!surface) return false;
      views.closeSurfaces();
      surface.open();
      return true;
    },
    closeView,
    /** Closes settings, else the first view shown in the back order; answers whether anything closed. */
    closeFirstView(): boolean {
      if (views.get().settings) {
        views.closeSettings();
        return true;
      }
      const key = BACK_ORDER.find((k) => (k === "search" ? views.get().search : surfaceShown(k)));
      if (!key) return false;
      closeView(key);
      return true;
    },
    /** Hides the shown views for a workspace tab; their tabs stay. */
    hideViews(): void {
      views.closeSurfaces();
    },
  };
}

export type ViewActions = ReturnType<typeof createViewActions>;
