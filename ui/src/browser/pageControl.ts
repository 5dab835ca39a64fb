// The live page of a browser tab: opening, selecting and placing the core's
// tab webview over the view's page area, showing and hiding it, and the
// page's history. Failures of placing and showing are ignored; the others
// become notices.

import { call } from "./coreTabs";
import { pageKeyFor, type KeyLike } from "../keys";
import { errorText, getBrowserState, markOpened, setZoom, showNotice, takePending } from "./store";

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A page area's rectangle in physical pixels. */
export function physicalBounds(rect: { left: number; top: number; width: number; height: number }, ratio: number): Bounds {
  const r = ratio > 0 ? ratio : 1;
  return { x: Math.round(rect.left * r), y: Math.round(rect.top * r), width: Math.round(rect.width * r), height: Math.round(rect.height * r) };
}

const opening = new Set<number>();

export async function openPage(tab: number, url: string, bounds: Bounds | null): Promise<void> {
  if (!bounds || bounds.width <= 0 || bounds.height <= 0 || opening.has(tab)) return;
  opening.add(tab);
  try {
    await call("browser_open", { tab, url, bounds: { ...bounds } });
    markOpened(tab);
    const t = getBrowserState().tabs.find((x) => x.id === tab);
    if (t && t.zoom * t.fit !== 1) setZoom(tab);
  } catch (error) {
    showNotice(errorText(error), "error");
  } finally {
    opening.delete(tab);
  }
}

/** Brings the active tab's page up: a waiting address, an opened page, or the tab's address. Answers whether there was a page. */
export async function showActiveTab(bounds: Bounds | null): Promise<boolean> {
  const state = getBrowserState();
  const tab = state.tabs.find((t) => t.id === state.activeId) ?? state.tabs[0];
  const pending = takePending(tab.id);
  if (pending) {
    await openPage(tab.id, pending, bounds);
    return true;
  }
  if (tab.opened) {
    const selected = await call<boolean>("browser_select", { tab: tab.id }).catch(() => true);
    if (selected === false && tab.url) await openPage(tab.id, tab.url, bounds);
    return true;
  }
  if (tab.url) {
    await openPage(tab.id, tab.url, bounds);
    return true;
  }
  return false;
}

/** Loads every other tab's waiting address in the background. */
export async function preloadWaiting(bounds: Bounds | null): Promise<void> {
  if (!bounds) return;
  const state = getBrowserState();
  for (const tab of state.tabs) {
    if (tab.id === state.activeId || !tab.pending) continue;
    const url = takePending(tab.id);
    if (!url) continue;
    try {
      await call("browser_preload", { tab: tab.id, url, bounds: { ...bounds } });
      markOpened(tab.id);
    } catch (error) {
      showNotice(errorText(error), "error");
    }
  }
}

let lastBoundsKey = "";
let lastVisible: boolean | null = null;

export function placePage(bounds: Bounds): void {
  const key = [bounds.x, bounds.y, bounds.width, bounds.height].join(",");
  if (key === lastBoundsKey) return;
  lastBoundsKey = key;
  void call("browser_set_bounds", { bounds: { ...bounds } }).catch(() => undefined);
}

/** The last visibility sent to the core: null before the first. */
export const pageShown = () => lastVisible;

export function setPageVisible(visible: boolean): void {
  if (lastVisible === visible) return;
  lastVisible = visible;
  if (!visible) lastBoundsKey = "";
  void call("browser_set_visible", { visible }).catch(() => undefined);
}

export function history(tab: number, action: "back" | "forward" | "reload" | "hardReload"): void {
  void call("browser_history", { tab, action }).catch((error: unknown) => showNotice(errorText(error), "error"));
}

/** Whether something of the front end outside the application's root covers the area (menus, dialogs, toasts that take the pointer). */
export function pageCovered(area: DOMRect): boolean {
  const overlaps = (el: Element) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.left < area.right && r.right > area.left && r.top < area.bottom && r.bottom > area.top;
  };
  const covers = (el: Element, depth: number): boolean => {
    const style = getComputedStyle(el);
    if (style.display === "none" || style.visibility === "hidden") return false;
    if (style.pointerEvents === "none") return depth < 3 && [...el.children].some((c) => covers(c, depth + 1));
    return overlaps(el);
  };
  return [...document.body.children].some(
    (el) => el.id !== "root" && el.id !== "boot-splash" && !["SCRIPT", "STYLE", "TEMPLATE", "LINK", "NOSCRIPT"].includes(el.tagName) && covers(el, 0),
  );
}

/** Shows a finished download in the file manager; failures are ignored. */
export function revealDownload(path: string): void {
  void call("reveal_path", { path }).catch(() => undefined);
}

/** The scale a page size is shown at in an area: at most 1, the size fitted into the area less 36 pixels each way. */
export function pageFit(area: { width: number; height: number }, size: { width: number; height?: number } | null): number {
  if (!size) return 1;
  let fit = Math.min(1, (area.width - 36) / size.width);
  if (size.height !== undefined) fit = Math.min(fit, (area.height - 36) / size.height);
  return Math.max(0.05, fit);
}

export type ViewKeyAction = { zoom: number } | { reload: "hardReload" } | { bookmark: true } | null;

/** What a key pressed in the view does (Ctrl held, the tab opened); null leaves it alone. */
export function viewKeyAction(key: KeyLike, zoom: number): ViewKeyAction {
  switch (pageKeyFor(key)) {
    case "zoom-in":
      return { zoom: zoom + 0.1 };
    case "zoom-out":
      return { zoom: zoom - 0.1 };
    case "zoom-reset":
      return { zoom: 1 };
    case "hard-reload":
      return { reload: "hardReload" };
    case "bookmark":
      return { bookmark: true };
    default:
      return null;
  }
}
