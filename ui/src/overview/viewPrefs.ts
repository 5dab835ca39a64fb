// How the Session overview is shown: its width and tab, kept in local storage
// for every window, and whether it is open, kept in this window only.

import { announce, onStorageChange, onWindowEvent, readRaw, writeRaw } from "../lib/preferences/store";

export const PANEL_VIEW_KEY = "orvex.sessionPanel";
export const PANEL_VIEW_EVENT = "orvex:session-panel-view";
export const OVERVIEW_TABS = ["summary", "timeline", "bookmarks", "files"] as const;
export type OverviewTab = (typeof OVERVIEW_TABS)[number];
export const TAB_LABELS: Record<OverviewTab, string> = { summary: "Summary", timeline: "Timeline", bookmarks: "Bookmarks", files: "Files changed" };
export const MIN_WIDTH = 260;
export const MAX_WIDTH = 520;
export const DEFAULT_WIDTH = 320;

export interface PanelView {
  open: boolean;
  width: number;
  tab: OverviewTab;
}

export const clampWidth = (w: number): number => Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, Math.round(w)));

export function readStoredView(): { width: number; tab: OverviewTab } {
  let value: unknown = null;
  try {
    value = JSON.parse(readRaw(PANEL_VIEW_KEY) ?? "null");
  } catch {
    value = null;
  }
  const r = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const width = typeof r.width === "number" && Number.isFinite(r.width) ? clampWidth(r.width) : DEFAULT_WIDTH;
  const tab = OVERVIEW_TABS.includes(r.tab as OverviewTab) ? (r.tab as OverviewTab) : "summary";
  return { width, tab };
}

let view: PanelView = { open: false, ...readStoredView() };
const listeners = new Set<() => void>();

function set(next: PanelView): void {
  view = next;
  writeRaw(PANEL_VIEW_KEY, JSON.stringify({ width: next.width, tab: next.tab }));
  announce(PANEL_VIEW_EVENT, next);
}

export const panelView = (): PanelView => view;
export const openOnTab = (tab: OverviewTab): void => set({ ...view, open: true, tab });
export const toggleOverview = (): void => set({ ...view, open: !view.open });
export const setOverviewOpen = (open: boolean): void => set({ ...view, open });
export const setOverviewWidth = (width: number): void => set({ ...view, width: clampWidth(width) });
export const setOverviewTab = (tab: OverviewTab): void => set({ ...view, tab });

let unhook: (() => void) | null = null;
export function subscribePanelView(listener: () => void): () => void {
  listeners.add(listener);
  if (!unhook) {
    const fromStorage = onStorageChange([PANEL_VIEW_KEY], () => {
      view = { ...view, ...readStoredView() };
      announce(PANEL_VIEW_EVENT, view);
    });
    const fromEvent = onWindowEvent(PANEL_VIEW_EVENT, () => {
      for (const l of [...listeners]) l();
    });
    unhook = () => {
      fromStorage();
      fromEvent();
    };
  }
  return () => {
    listeners.delete(listener);
    if (!listeners.size) {
      unhook?.();
      unhook = null;
    }
  };
}

/** Starts again from local storage with the overview closed (a fresh window). */
export function resetPanelView(): void {
  view = { open: false, ...readStoredView() };
}
