// Small pieces every gesture shares: list moves, motion tokens, selection and
// cursor suppression, the click-swallow window after a drag.

import { prefersReducedMotion } from "../appearance/root";
import { computedRootProperty, parseDuration } from "../appearance/root";

/** The list with one element moved; the same list when an index is out of range or both are equal. */
export function moveItem<T>(list: readonly T[], from: number, to: number): T[] | readonly T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return list;
  const next = list.slice();
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

export function reorderDuration(): number {
  if (prefersReducedMotion()) return 0;
  return parseDuration(computedRootProperty("--motion-reorder-duration"));
}

export function reorderEasing(): string {
  return computedRootProperty("--motion-ease-out") || "linear";
}

export function tabCloseDuration(): number {
  if (prefersReducedMotion()) return 0;
  const value = parseDuration(computedRootProperty("--motion-tab-close-duration"));
  return value > 0 ? value : 180;
}

export const DRAG_THRESHOLD = 5;
export const CLICK_SWALLOW_MS = 400;

let suppressCount = 0;
/** Suppresses text selection and shows the grabbing cursor until the returned release runs. */
export function beginGestureFeedback(grabbing: boolean): () => void {
  const root = document.documentElement;
  suppressCount += 1;
  root.classList.add("is-reordering");
  const previousCursor = document.body.style.cursor;
  if (grabbing) document.body.style.cursor = "grabbing";
  let released = false;
  return () => {
    if (released) return;
    released = true;
    suppressCount -= 1;
    if (suppressCount <= 0) {
      suppressCount = 0;
      root.classList.remove("is-reordering");
    }
    if (grabbing) document.body.style.cursor = previousCursor;
  };
}

export function nextFrame(callback: () => void): () => void {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(callback);
    return () => cancelAnimationFrame(id);
  }
  const id = setTimeout(callback, 16);
  return () => clearTimeout(id);
}

/** Sum of the scroll offsets of every ancestor along the axis. */
export function ancestorScroll(element: Element, axis: "x" | "y"): number {
  let total = 0;
  for (let node = element.parentElement; node; node = node.parentElement) {
    total += axis === "x" ? node.scrollLeft : node.scrollTop;
  }
  return total;
}
