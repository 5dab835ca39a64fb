// Module-level drag states through which a dragged session row or pane talks
// to the pane grid, the focus view and the tab strip.

export type PaneEdge = "left" | "right" | "top" | "bottom";
export interface PaneDrag {
  fromId: string;
  overId: string | null;
  edge: PaneEdge;
}
export interface TabStripDrop {
  fromId: string;
  targetTabId: string;
  position: "before" | "after";
}

export interface DragState<T> {
  get(): T | null;
  set(value: T | null): void;
  subscribe(listener: (value: T | null) => void): () => void;
}

function sameFields(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!a || !b || typeof a !== "object" || typeof b !== "object") return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if ((a as Record<string, unknown>)[key] !== (b as Record<string, unknown>)[key]) return false;
  }
  return true;
}

/** A value with subscribers, republished only when a field changes. */
export function createDragState<T>(): DragState<T> {
  let value: T | null = null;
  const listeners = new Set<(value: T | null) => void>();
  return {
    get: () => value,
    set(next) {
      if (sameFields(value, next)) return;
      value = next;
      for (const listener of [...listeners]) listener(value);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const PaneDragState = createDragState<PaneDrag>();
export const TabStripDropState = createDragState<TabStripDrop>();
export const FocusDropState = createDragState<true>();

/** The pane under a point and the edge nearest to it. */
export function paneTargetAt(element: Element | null, x: number, y: number): { paneId: string; edge: PaneEdge } | null {
  const pane = element?.closest("[data-pane-id]");
  if (!pane) return null;
  const rect = pane.getBoundingClientRect();
  const distances: Array<[PaneEdge, number]> = [
    ["left", (x - rect.left) / (rect.width || 1)],
    ["right", (rect.right - x) / (rect.width || 1)],
    ["top", (y - rect.top) / (rect.height || 1)],
    ["bottom", (rect.bottom - y) / (rect.height || 1)],
  ];
  distances.sort((a, b) => a[1] - b[1]);
  return { paneId: pane.getAttribute("data-pane-id") ?? "", edge: distances[0][0] };
}

/** The tab-strip tab under (or nearest to) a point, and which side of its centre the point lies. */
export function tabStripTargetAt(element: Element | null, x: number): { tabId: string; position: "before" | "after" } | null {
  const strip = element?.closest("[data-title-tab-strip]");
  if (!strip) return null;
  const tabs = [...strip.querySelectorAll("[data-title-tab-id]")];
  if (!tabs.length) return null;
  const under = element?.closest("[data-title-tab-id]");
  let target = under && strip.contains(under) ? under : null;
  if (!target) {
    let best = Number.POSITIVE_INFINITY;
    for (const tab of tabs) {
      const rect = tab.getBoundingClientRect();
      const distance = Math.abs(rect.left + rect.width / 2 - x);
      if (distance < best) {
        best = distance;
        target = tab;
      }
    }
  }
  const rect = target!.getBoundingClientRect();
  return {
    tabId: target!.getAttribute("data-title-tab-id") ?? "",
    position: x < rect.left + rect.width / 2 ? "before" : "after",
  };
}

export function isOverFocusDropArea(element: Element | null): boolean {
  return !!element?.closest("[data-focus-drop-area]");
}
