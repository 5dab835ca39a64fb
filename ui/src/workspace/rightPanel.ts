// The inset layout's right panel: whether it is drawn and offered, its width
// limits, and its open flag, tab and width kept in the preferences. One
// store per page; every root and title bar reads the same value.

import { useSyncExternalStore } from "react";
import { isProjectFolder } from "../lib/paths";
import { prefs, type RightPanelTab } from "../lib/preferences";

export const RIGHT_PANEL_MIN_WIDTH = 220;
export const RIGHT_PANEL_MAX_WIDTH = 640;
export const RIGHT_PANEL_DEFAULT_WIDTH = 288;

export function rightPanelWidthLimits(windowWidth: number): { min: number; max: number } {
  return { min: RIGHT_PANEL_MIN_WIDTH, max: Math.max(RIGHT_PANEL_MIN_WIDTH, Math.min(RIGHT_PANEL_MAX_WIDTH, Math.floor(windowWidth / 2))) };
}

export function clampRightPanelWidth(width: number, windowWidth: number): number {
  const { min, max } = rightPanelWidthLimits(windowWidth);
  if (!Number.isFinite(width)) return Math.min(max, RIGHT_PANEL_DEFAULT_WIDTH);
  return Math.round(Math.min(max, Math.max(min, width)));
}

/** What decides whether the panel and its toggle show. */
export interface RightPanelContext {
  inset: boolean;
  settingsOpen: boolean;
  /** An orvo's view or an app view covers the panes. */
  viewShown: boolean;
  projectCwd: string;
}

/** The toggle is offered in the inset layout over a real project, with nothing covering the panes. */
export function rightPanelOffered(c: RightPanelContext): boolean {
  return c.inset && !c.settingsOpen && !c.viewShown && isProjectFolder(c.projectCwd);
}

/** The panel is drawn while open or still closing, where it is offered. */
export function rightPanelDrawn(c: RightPanelContext, openOrClosing: boolean): boolean {
  return openOrClosing && rightPanelOffered(c);
}

/** The tabs in their stored order that have content to show. */
export function rightPanelTabs(order: readonly RightPanelTab[], available: (tab: RightPanelTab) => boolean): RightPanelTab[] {
  return order.filter(available);
}

/** The tab to show: the stored one when it has content, else the first that has. */
export function shownRightPanelTab(stored: RightPanelTab, tabs: readonly RightPanelTab[]): RightPanelTab | null {
  return tabs.includes(stored) ? stored : (tabs[0] ?? null);
}

export interface RightPanelState {
  open: boolean;
  tab: RightPanelTab;
  width: number;
  order: RightPanelTab[];
}

function read(): RightPanelState {
  return { open: prefs.rightPanelOpen.load(), tab: prefs.rightPanelTab.load(), width: prefs.rightPanelWidth.load(), order: prefs.rightPanelTabOrder.load() };
}

let state: RightPanelState | null = null;
const listeners = new Set<() => void>();
const current = () => (state ??= read());

function set(patch: Partial<RightPanelState>): void {
  const prev = current();
  const next = { ...prev, ...patch };
  if ((Object.keys(patch) as (keyof RightPanelState)[]).every((k) => next[k] === prev[k])) return;
  state = next;
  for (const l of [...listeners]) l();
}

export const rightPanel = {
  get: current,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  toggle(): void {
    const open = !current().open;
    prefs.rightPanelOpen.save(open);
    set({ open });
  },
  /** Choosing a tab shows it and opens the panel. */
  chooseTab(tab: RightPanelTab): void {
    prefs.rightPanelTab.save(tab);
    prefs.rightPanelOpen.save(true);
    set({ tab, open: true });
  },
  commitWidth(width: number): void {
    const w = clampRightPanelWidth(width, typeof window === "undefined" ? Infinity : window.innerWidth);
    prefs.rightPanelWidth.save(w);
    set({ width: prefs.rightPanelWidth.load() });
  },
  reorder(order: RightPanelTab[]): void {
    prefs.rightPanelTabOrder.save(order);
    set({ order: prefs.rightPanelTabOrder.load() });
  },
  /** Forgets the page's copy (tests, and a storage change from another window). */
  reload(): void {
    state = read();
    for (const l of [...listeners]) l();
  },
};

export function useRightPanel<T>(pick: (s: RightPanelState) => T): T {
  return useSyncExternalStore(rightPanel.subscribe, () => pick(current()));
}
