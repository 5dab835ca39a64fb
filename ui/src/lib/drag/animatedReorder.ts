// Animated reorder of a row of items the user drags into a new order: the
// dragged item follows the pointer along one axis, the others glide to their
// places in the new order, and the order is committed when the item settles.

import {
  ancestorScroll,
  beginGestureFeedback,
  CLICK_SWALLOW_MS,
  DRAG_THRESHOLD,
  moveItem,
  nextFrame,
  reorderDuration,
  reorderEasing,
} from "./shared";

export type Axis = "x" | "y";

export interface ExternalDrop {
  /** Whether the pointer is over an external target (then nothing in the row moves). */
  onMove(id: string, event: PointerEvent): boolean;
  /** Whether the external target took the drop. */
  onDrop(id: string, event: PointerEvent): boolean;
  onEnd?(id: string): void;
}

export interface AnimatedReorderOptions {
  ids: () => readonly string[];
  onReorder: (ids: string[], movedId: string) => void;
  axis?: Axis;
  external?: ExternalDrop;
  onDraggingChange?: (id: string | null) => void;
}

interface Measure {
  start: number;
  size: number;
  before: number;
  after: number;
}

interface Session {
  id: string;
  pointerId: number;
  origin: number;
  ids: string[];
  fromIndex: number;
  toIndex: number;
  measures: Measure[];
  gap: number;
  slotOffsets: number[];
  scrollStart: number;
  element: HTMLElement;
  active: boolean;
  overExternal: boolean;
  lastPointer: number;
  frameCancel: (() => void) | null;
  missedRelease: ReturnType<typeof setTimeout> | null;
  releaseFeedback: (() => void) | null;
}

export interface AnimatedReorderController {
  setItemRef(id: string, element: HTMLElement | null): void;
  onItemPointerDown(id: string, event: PointerEvent | { button: number; pointerId: number; clientX: number; clientY: number }): void;
  consumeClick(): boolean;
  draggingId(): string | null;
  destroy(): void;
}

function styleOf(element: Element): CSSStyleDeclaration | null {
  try {
    return getComputedStyle(element);
  } catch {
    return null;
  }
}

function measure(element: HTMLElement, axis: Axis): Measure {
  const rect = element.getBoundingClientRect();
  const style = styleOf(element);
  const margin = (side: string) => Number.parseFloat(style?.getPropertyValue(`margin-${side}`) ?? "") || 0;
  return axis === "x"
    ? { start: rect.left, size: rect.width, before: margin("left"), after: margin("right") }
    : { start: rect.top, size: rect.height, before: margin("top"), after: margin("bottom") };
}

/** Where each item of `order` (indices into measures) starts when laid out from the first item's start. */
function layout(measures: Measure[], order: number[], gap: number): number[] {
  const starts = new Array<number>(measures.length);
  let cursor = measures[0].start - measures[0].before;
  order.forEach((index, position) => {
    const m = measures[index];
    cursor += m.before;
    starts[index] = cursor;
    cursor += m.size + m.after + (position < order.length - 1 ? gap : 0);
  });
  return starts;
}

function orderWith(length: number, from: number, to: number): number[] {
  return moveItem(
    Array.from({ length }, (_, i) => i),
    from,
    to,
  ) as number[];
}

export function createAnimatedReorder(options: AnimatedReorderOptions): AnimatedReorderController {
  const axis = options.axis ?? "x";
  const elements = new Map<string, HTMLElement>();
  let session: Session | null = null;
  let settle: { finish: () => void } | null = null;
  let swallowUntil = 0;

  const coordinate = (event: { clientX: number; clientY: number }) => (axis === "x" ? event.clientX : event.clientY);
  const translate = (offset: number) => (axis === "x" ? `translate3d(${offset}px, 0, 0)` : `translate3d(0, ${offset}px, 0)`);

  const clearStyles = (s: Session) => {
    for (const id of s.ids) {
      const element = elements.get(id);
      if (!element) continue;
      element.style.removeProperty("transform");
      element.style.removeProperty("transition");
      element.removeAttribute("data-reordering");
      element.removeAttribute("data-dragging");
      element.removeAttribute("data-settling");
    }
  };

  const placeOthers = (s: Session, target: number) => {
    const order = orderWith(s.ids.length, s.fromIndex, target);
    const starts = layout(s.measures, order, s.gap);
    s.ids.forEach((id, index) => {
      if (index === s.fromIndex) return;
      const element = elements.get(id);
      if (!element) return;
      const offset = starts[index] - s.measures[index].start;
      element.style.transform = offset ? translate(offset) : "";
    });
  };

  const nearestSlot = (s: Session, offset: number): number => {
    let best = Number.POSITIVE_INFINITY;
    let nearest: number[] = [];
    s.slotOffsets.forEach((slot, index) => {
      const distance = Math.abs(slot - offset);
      if (distance < best - 1e-9) {
        best = distance;
        nearest = [index];
      } else if (Math.abs(distance - best) <= 1e-9) nearest.push(index);
    });
    return nearest.includes(s.fromIndex) ? s.fromIndex : Math.min(...nearest);
  };

  const update = () => {
    const s = session;
    if (!s) return;
    s.frameCancel = null;
    if (!s.active || s.overExternal) return;
    const scrollDelta = ancestorScroll(s.element, axis) - s.scrollStart;
    const first = s.slotOffsets[0];
    const last = s.slotOffsets[s.slotOffsets.length - 1];
    const raw = s.lastPointer - s.origin + scrollDelta;
    const offset = Math.min(Math.max(raw, Math.min(first, last)), Math.max(first, last));
    s.element.style.transform = translate(offset);
    const target = nearestSlot(s, offset);
    if (target !== s.toIndex) {
      s.toIndex = target;
      placeOthers(s, target);
    }
  };
  const schedule = () => {
    if (session && !session.frameCancel) session.frameCancel = nextFrame(update);
  };

  const detach = () => {
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("pointerup", onUp, true);
    window.removeEventListener("pointercancel", onCancel, true);
    window.removeEventListener("blur", onCancel);
    window.removeEventListener("keydown", onKey, true);
    window.removeEventListener("scroll", schedule, true);
  };

  const finishSession = (s: Session) => {
    s.frameCancel?.();
    if (s.missedRelease) clearTimeout(s.missedRelease);
    s.releaseFeedback?.();
    detach();
    session = null;
    options.onDraggingChange?.(null);
  };

  const settleTo = (s: Session, index: number, commit: boolean) => {
    finishSession(s);
    if (!s.active) return;
    const duration = reorderDuration();
    s.element.setAttribute("data-settling", "");
    s.element.removeAttribute("data-dragging");
    s.element.style.transition = `transform ${duration}ms ${reorderEasing()}`;
    s.element.style.transform = translate(s.slotOffsets[index]);
    if (index === s.fromIndex) s.ids.forEach((id, i) => i !== s.fromIndex && elements.get(id)?.style.removeProperty("transform"));
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      settle = null;
      clearStyles(s);
      if (commit && index !== s.fromIndex) {
        const ids = moveItem(s.ids, s.fromIndex, index) as string[];
        options.onReorder([...ids], s.id);
      }
    };
    const timer = setTimeout(finish, duration);
    settle = { finish };
    swallowUntil = Date.now() + duration + CLICK_SWALLOW_MS;
    if (duration === 0) finish();
  };

  function onMove(event: PointerEvent) {
    const s = session;
    if (!s || event.pointerId !== s.pointerId) return;
    if (event.pointerType === "mouse" && event.buttons === 0) {
      if (!s.missedRelease) s.missedRelease = setTimeout(() => session === s && settleTo(s, s.fromIndex, false), 150);
    } else if (s.missedRelease) {
      clearTimeout(s.missedRelease);
      s.missedRelease = null;
    }
    s.lastPointer = coordinate(event);
    if (!s.active) {
      if (Math.abs(s.lastPointer - s.origin) < DRAG_THRESHOLD) return;
      s.active = true;
      try {
        s.element.setPointerCapture?.(s.pointerId);
      } catch {
        // the pointer may already be gone
      }
      s.releaseFeedback = beginGestureFeedback(true);
      const duration = reorderDuration();
      const easing = reorderEasing();
      for (const id of s.ids) {
        const element = elements.get(id)!;
        element.style.transition = `transform ${duration}ms ${easing}`;
        element.setAttribute("data-reordering", "");
      }
      s.element.style.transition = "none";
      s.element.setAttribute("data-dragging", "");
      options.onDraggingChange?.(s.id);
    }
    if (options.external) {
      const over = options.external.onMove(s.id, event);
      if (over !== s.overExternal) {
        s.overExternal = over;
        if (over) {
          s.toIndex = s.fromIndex;
          s.ids.forEach((id, i) => i !== s.fromIndex && elements.get(id)?.style.removeProperty("transform"));
        }
      }
      if (over) return;
    }
    schedule();
  }

  function onUp(event: PointerEvent) {
    const s = session;
    if (!s || event.pointerId !== s.pointerId) return;
    if (!s.active) {
      finishSession(s);
      return;
    }
    if (options.external && s.overExternal && options.external.onDrop(s.id, event)) {
      finishSession(s);
      clearStyles(s);
      swallowUntil = Date.now() + CLICK_SWALLOW_MS;
      options.external.onEnd?.(s.id);
      return;
    }
    s.frameCancel?.();
    s.frameCancel = null;
    s.lastPointer = coordinate(event);
    update();
    settleTo(s, s.toIndex, true);
    options.external?.onEnd?.(s.id);
  }

  function onCancel() {
    const s = session;
    if (!s) return;
    settleTo(s, s.fromIndex, false);
    options.external?.onEnd?.(s.id);
  }

  function onKey(event: KeyboardEvent) {
    if (event.key === "Escape" && session) {
      event.preventDefault();
      onCancel();
    }
  }

  return {
    setItemRef(id, element) {
      if (element) elements.set(id, element);
      else elements.delete(id);
    },
    onItemPointerDown(id, event) {
      if (event.button !== 0) return;
      settle?.finish();
      if (session) return;
      const ids = [...options.ids()];
      const fromIndex = ids.indexOf(id);
      if (ids.length < 2 || fromIndex < 0 || ids.some((item) => !elements.has(item))) return;
      const measures = ids.map((item) => measure(elements.get(item)!, axis));
      const gap = Math.max(
        0,
        measures[1].start - (measures[0].start + measures[0].size) - measures[0].after - measures[1].before,
      );
      const slotOffsets = ids.map((_, target) => {
        const starts = layout(measures, orderWith(ids.length, fromIndex, target), gap);
        return starts[fromIndex] - measures[fromIndex].start;
      });
      const element = elements.get(id)!;
      session = {
        id,
        pointerId: event.pointerId,
        origin: coordinate(event),
        lastPointer: coordinate(event),
        ids,
        fromIndex,
        toIndex: fromIndex,
        measures,
        gap,
        slotOffsets,
        scrollStart: ancestorScroll(element, axis),
        element,
        active: false,
        overExternal: false,
        frameCancel: null,
        missedRelease: null,
        releaseFeedback: null,
      };
      window.addEventListener("pointermove", onMove, true);
      window.addEventListener("pointerup", onUp, true);
      window.addEventListener("pointercancel", onCancel, true);
      window.addEventListener("blur", onCancel);
      window.addEventListener("keydown", onKey, true);
      window.addEventListener("scroll", schedule, true);
    },
    consumeClick() {
      return Date.now() < swallowUntil;
    },
    draggingId() {
      return session?.active ? session.id : null;
    },
    destroy() {
      settle?.finish();
      if (session) {
        clearStyles(session);
        finishSession(session);
      }
    },
  };
}
