// Dragging a chat from a Zen picker onto a pane: the gesture, the placement
// under the pointer and the drag state the label and the drop hints read.

import { useSyncExternalStore } from "react";
import type { ZenTargetPlacement, ZenWhere } from "./grid";

export interface ZenDragState {
  id: string;
  label: string;
  x: number;
  y: number;
  over: ZenTargetPlacement | null;
}

/** Whether the dragged chat may go there (usually `canPlace` on the current grid). */
export type ZenPlaceTest = (target: string, where: ZenWhere) => boolean;

export const ZEN_DRAG_THRESHOLD_PX = 5;
export const ZEN_DROP_PANE_ATTRIBUTE = "data-zen-drop-pane";

let current: ZenDragState | null = null;
const listeners = new Set<() => void>();

function publish(state: ZenDragState | null): void {
  current = state;
  for (const listener of [...listeners]) listener();
}

export function zenDragState(): ZenDragState | null {
  return current;
}

export function subscribeZenDrag(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useZenDrag(): ZenDragState | null {
  return useSyncExternalStore(subscribeZenDrag, zenDragState, zenDragState);
}

/** Which half a pointer at fractions (fx, fy) of a pane offers, if any. */
export function zenDropSide(fx: number, fy: number, target: string, test: ZenPlaceTest): ZenWhere | null {
  const beside = fx > 0.5 && test(target, "beside");
  const below = fy > 0.5 && test(target, "below");
  if (beside && below) return fx > fy ? "beside" : "below";
  return beside ? "beside" : below ? "below" : null;
}

export function zenDropAt(x: number, y: number, test: ZenPlaceTest): ZenTargetPlacement | null {
  const hit = typeof document.elementFromPoint === "function" ? document.elementFromPoint(x, y) : null;
  const pane = hit?.closest(`[${ZEN_DROP_PANE_ATTRIBUTE}]`);
  const target = pane?.getAttribute(ZEN_DROP_PANE_ATTRIBUTE);
  if (!pane || !target) return null;
  const box = pane.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return null;
  const where = zenDropSide((x - box.left) / box.width, (y - box.top) / box.height, target, test);
  return where ? { target, where } : null;
}

/**
 * Runs the drag of chat `id` from the pointer press `event`: nothing happens
 * until the pointer has moved 5 px; then every move publishes the state;
 * Escape or a pointer cancel ends it without a drop; releasing over an
 * offered half calls `onDrop` and swallows the click that follows.
 */
export function startZenDrag(
  event: PointerEvent | { button: number; clientX: number; clientY: number; pointerId: number; currentTarget: EventTarget | null },
  id: string,
  label: string,
  test: ZenPlaceTest,
  onDrop: (placement: ZenTargetPlacement) => void,
): void {
  if (event.button !== 0) return;
  const element = event.currentTarget instanceof Element ? event.currentTarget : null;
  const startX = event.clientX;
  const startY = event.clientY;
  const pointerId = event.pointerId;
  let started = false;

  const finish = () => {
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("pointerup", onUp, true);
    window.removeEventListener("pointercancel", onCancel, true);
    window.removeEventListener("keydown", onKey, true);
    if (started) publish(null);
  };
  const onMove = (e: PointerEvent) => {
    if (!started) {
      if (Math.hypot(e.clientX - startX, e.clientY - startY) < ZEN_DRAG_THRESHOLD_PX) return;
      started = true;
      try {
        element?.setPointerCapture?.(pointerId);
      } catch {
        // capture is a nicety; the window listeners carry the drag without it
      }
    }
    publish({ id, label, x: e.clientX, y: e.clientY, over: zenDropAt(e.clientX, e.clientY, test) });
  };
  const onUp = (e: PointerEvent) => {
    const wasStarted = started;
    const placement = wasStarted ? zenDropAt(e.clientX, e.clientY, test) : null;
    finish();
    if (!wasStarted) return;
    const swallow = (click: Event) => {
      click.stopPropagation();
      click.preventDefault();
    };
    window.addEventListener("click", swallow, { capture: true, once: true });
    setTimeout(() => window.removeEventListener("click", swallow, true), 0);
    if (placement) onDrop(placement);
  };
  const onCancel = () => finish();
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== "Escape" || !started) return;
    e.stopPropagation();
    e.preventDefault();
    finish();
  };
  window.addEventListener("pointermove", onMove, true);
  window.addEventListener("pointerup", onUp, true);
  window.addEventListener("pointercancel", onCancel, true);
  window.addEventListener("keydown", onKey, true);
}
