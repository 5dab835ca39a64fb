// A list reorder that can also drop onto items and groups (session folders).

import { beginGestureFeedback, CLICK_SWALLOW_MS, DRAG_THRESHOLD, moveItem } from "./shared";
import type { Axis } from "./animatedReorder";

export type DropKind = "tab" | "group";
export interface DropTarget {
  kind: DropKind;
  id: string;
  allowed: boolean;
}

export interface ListReorderOptions {
  ids: () => readonly string[];
  onReorder: (ids: string[], movedId: string) => void;
  axis?: Axis;
  onDropOnItem?: (dragged: string, target: string) => void;
  onDropOnGroup?: (dragged: string, group: string) => void;
  onActivate?: (id: string) => void;
  canDropOn?: (dragged: string, kind: DropKind, target: string) => boolean;
  onChange?: (state: ListReorderState) => void;
}

export interface ListReorderState {
  draggingId: string | null;
  fromIndex: number | null;
  toIndex: number | null;
  dropTarget: DropTarget | null;
}

const IDLE: ListReorderState = { draggingId: null, fromIndex: null, toIndex: null, dropTarget: null };

export interface ListReorderController {
  setItemRef(id: string, element: HTMLElement | null): void;
  setGroupDropRef(id: string, element: HTMLElement | null): void;
  onItemPointerDown(id: string, event: { button: number; pointerId: number; clientX: number; clientY: number; target: EventTarget | null }): void;
  consumeClick(): boolean;
  state(): ListReorderState;
  destroy(): void;
}

function inside(rect: DOMRect, x: number, y: number): boolean {
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

export function createListReorder(options: ListReorderOptions): ListReorderController {
  const axis = options.axis ?? "y";
  const items = new Map<string, HTMLElement>();
  const groups = new Map<string, HTMLElement>();
  let state: ListReorderState = IDLE;
  let swallowUntil = 0;
  let press: { id: string; pointerId: number; x: number; y: number; ids: string[]; active: boolean; release: () => void } | null =
    null;

  const publish = (next: ListReorderState) => {
    state = next;
    options.onChange?.(state);
  };

  const targetAt = (id: string, x: number, y: number): DropTarget | null => {
    for (const [group, element] of groups) {
      if (inside(element.getBoundingClientRect(), x, y)) {
        return { kind: "group", id: group, allowed: options.canDropOn?.(id, "group", group) ?? true };
      }
    }
    if (!options.onDropOnItem) return null;
    for (const [item, element] of items) {
      if (item === id) continue;
      const rect = element.getBoundingClientRect();
      const size = axis === "y" ? rect.height : rect.width;
      const start = (axis === "y" ? rect.top : rect.left) + size * 0.25;
      const end = (axis === "y" ? rect.bottom : rect.right) - size * 0.25;
      const along = axis === "y" ? y : x;
      const across = axis === "y" ? x >= rect.left && x <= rect.right : y >= rect.top && y <= rect.bottom;
      if (across && along >= start && along <= end) {
        return { kind: "tab", id: item, allowed: options.canDropOn?.(id, "tab", item) ?? true };
      }
    }
    return null;
  };

  const insertionIndex = (ids: string[], id: string, x: number, y: number): number => {
    const rest = ids.filter((item) => item !== id);
    const along = axis === "y" ? y : x;
    const index = rest.findIndex((item) => {
      const rect = items.get(item)?.getBoundingClientRect();
      if (!rect) return false;
      const centre = axis === "y" ? rect.top + rect.height / 2 : rect.left + rect.width / 2;
      return centre > along;
    });
    return index < 0 ? rest.length : index;
  };

  const end = (commit: boolean) => {
    const p = press;
    if (!p) return;
    press = null;
    detach();
    p.release();
    const finalState = state;
    publish(IDLE);
    if (!p.active) return;
    swallowUntil = Date.now() + CLICK_SWALLOW_MS;
    if (!commit) return;
    const target = finalState.dropTarget;
    if (target) {
      if (!target.allowed) return;
      if (target.kind === "tab") options.onDropOnItem?.(p.id, target.id);
      else options.onDropOnGroup?.(p.id, target.id);
      return;
    }
    if (finalState.fromIndex !== null && finalState.toIndex !== null && finalState.toIndex !== finalState.fromIndex) {
      options.onReorder([...(moveItem(p.ids, finalState.fromIndex, finalState.toIndex) as string[])], p.id);
    }
  };

  function onMove(event: PointerEvent) {
    const p = press;
    if (!p || event.pointerId !== p.pointerId) return;
    if (!p.active) {
      if (Math.hypot(event.clientX - p.x, event.clientY - p.y) < DRAG_THRESHOLD) return;
      p.active = true;
      document.body.style.cursor = "grabbing";
      options.onActivate?.(p.id);
    }
    const dropTarget = targetAt(p.id, event.clientX, event.clientY);
    const fromIndex = p.ids.indexOf(p.id);
    const toIndex = dropTarget ? null : insertionIndex(p.ids, p.id, event.clientX, event.clientY);
    publish({ draggingId: p.id, fromIndex, toIndex, dropTarget });
  }
  const onUp = (event: PointerEvent) => {
    if (press && event.pointerId === press.pointerId) end(true);
  };
  const onCancel = () => end(true);
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Escape" && press) {
      event.preventDefault();
      end(false);
    }
  };
  const detach = () => {
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("pointerup", onUp, true);
    window.removeEventListener("pointercancel", onCancel, true);
    window.removeEventListener("keydown", onKey, true);
  };

  return {
    setItemRef(id, element) {
      if (element) items.set(id, element);
      else items.delete(id);
    },
    setGroupDropRef(id, element) {
      if (element) groups.set(id, element);
      else groups.delete(id);
    },
    onItemPointerDown(id, event) {
      if (event.button !== 0 || press) return;
      const ids = [...options.ids()];
      if (ids.length < 2 || !ids.includes(id)) return;
      if (event.target instanceof Element && event.target.closest("[data-no-drag]")) return;
      const feedback = beginGestureFeedback(false);
      press = {
        id,
        pointerId: event.pointerId,
        x: event.clientX,
        y: event.clientY,
        ids,
        active: false,
        release: () => {
          feedback();
          document.body.style.removeProperty("cursor");
        },
      };
      window.addEventListener("pointermove", onMove, true);
      window.addEventListener("pointerup", onUp, true);
      window.addEventListener("pointercancel", onCancel, true);
      window.addEventListener("keydown", onKey, true);
    },
    consumeClick: () => Date.now() < swallowUntil,
    state: () => state,
    destroy: () => end(false),
  };
}
