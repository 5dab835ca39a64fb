// The gliding highlight shared by every list: one span per container follows
// the hovered or focused item with direct style writes, never a re-render.

export const DEFAULT_HOVER_ITEM_SELECTOR =
  '[data-shared-hover-item], [role="menuitem"], [role="menuitemcheckbox"], [role="option"]';

const ACTIVE = "data-shared-hover-active";

export function isDisabledHoverItem(item: Element): boolean {
  return (
    item.hasAttribute("data-shared-hover-disabled") ||
    item.hasAttribute("disabled") ||
    item.getAttribute("aria-disabled") === "true"
  );
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

function sameBox(a: Box | null, b: Box): boolean {
  return !!a && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}

export type HoverHighlightKind = "glide" | "snap" | "hide";
/** Hears every move, appearance and disappearance of a highlight (the performance probe's hover log). */
export type HoverHighlightReporter = (kind: HoverHighlightKind, container: HTMLElement, item: HTMLElement | null, reason?: string) => void;
let reporter: HoverHighlightReporter | null = null;
export function setHoverHighlightReporter(next: HoverHighlightReporter | null): void {
  reporter = next;
}

/** A crossed element as the hover log names it: its tag and up to three class names, or "an empty gap". */
export function describeCrossed(node: EventTarget | null): string {
  if (!(node instanceof Element)) return "an empty gap";
  const classes = Array.from(node.classList).slice(0, 3);
  return [node.tagName.toLowerCase(), ...classes].join(".");
}

export const HIDE_REASONS = {
  focusDisabled: "focus moved to a disabled item",
  pointerDisabled: "pointer is over a disabled item",
  pointerLeft: "pointer left the list",
  focusLeft: "focus left the list",
  layout: "layout changed and the item left the pointer",
  removed: "item was removed or re-rendered",
} as const;

const crossedReason = (node: EventTarget | null) => `pointer crossed ${describeCrossed(node)}, outside this list's glide region`;

/** Wires the highlight span to its list container; returns the teardown. */
export function attachSharedHoverHighlight(
  container: HTMLElement,
  span: HTMLElement,
  selector: string = DEFAULT_HOVER_ITEM_SELECTOR,
): () => void {
  let active: HTMLElement | null = null;
  let pointer: { x: number; y: number } | null = null;
  let box: Box | null = null;
  let visible = false;
  let frame: number | null = null;

  span.setAttribute("data-shared-hover-highlight", "");
  span.setAttribute("data-shared-hover-highlight-tone", "default");
  span.setAttribute("aria-hidden", "true");

  const itemOf = (node: EventTarget | null): HTMLElement | null => {
    const element = node instanceof Element ? node : node instanceof Node ? node.parentElement : null;
    if (!element || !container.contains(element)) return null;
    const marked = element.closest("[data-shared-hover-item]");
    const item = marked && container.contains(marked) ? marked : element.closest(selector);
    return item instanceof HTMLElement && container.contains(item) && item !== container ? item : null;
  };

  const inContinuityWithActive = (node: EventTarget | null): boolean => {
    if (!active || !(node instanceof Element)) return false;
    let region = node.closest("[data-shared-hover-continuity]");
    while (region && container.contains(region)) {
      if (region.contains(active)) return true;
      region = region.parentElement?.closest("[data-shared-hover-continuity]") ?? null;
    }
    return false;
  };

  const measure = (item: HTMLElement): Box => {
    const outer = container.getBoundingClientRect();
    const rect = item.getBoundingClientRect();
    return {
      x: Math.round(rect.left - outer.left + container.scrollLeft),
      y: Math.round(rect.top - outer.top + container.scrollTop),
      width: Math.round(rect.width),
      height: Math.round(rect.height),
    };
  };

  const place = (item: HTMLElement, snap: boolean) => {
    const next = measure(item);
    if (snap) span.style.transition = "none";
    span.style.width = `${next.width}px`;
    span.style.height = `${next.height}px`;
    span.style.transform = `translate3d(${next.x}px, ${next.y}px, 0)`;
    try {
      span.style.borderRadius = getComputedStyle(item).borderRadius;
    } catch {
      // keep the last radius
    }
    span.setAttribute(
      "data-shared-hover-highlight-tone",
      item.getAttribute("data-shared-hover-tone") === "danger" ? "danger" : "default",
    );
    span.setAttribute("data-visible", "true");
    if (snap) {
      void span.offsetWidth;
      span.style.removeProperty("transition");
    }
    box = next;
    visible = true;
  };

  const activate = (item: HTMLElement, snap = !visible) => {
    if (active !== item) {
      reporter?.(visible && !snap ? "glide" : "snap", container, item);
      active?.removeAttribute(ACTIVE);
      active = item;
      item.setAttribute(ACTIVE, "true");
    }
    place(item, snap);
  };

  const hide = (reason: string) => {
    if (visible) reporter?.("hide", container, active, reason);
    active?.removeAttribute(ACTIVE);
    active = null;
    visible = false;
    box = null;
    span.removeAttribute("data-visible");
  };

  const decide = (target: EventTarget | null) => {
    const item = itemOf(target);
    if (item) {
      if (isDisabledHoverItem(item)) hide(HIDE_REASONS.pointerDisabled);
      else if (item !== active) activate(item);
      return;
    }
    if (!inContinuityWithActive(target)) hide(crossedReason(target));
  };

  const onPointerMove = (event: PointerEvent | MouseEvent) => {
    pointer = { x: event.clientX, y: event.clientY };
    decide(event.target);
  };
  const onPointerLeave = () => {
    pointer = null;
    hide(HIDE_REASONS.pointerLeft);
  };
  const onFocusIn = (event: FocusEvent) => {
    const item = itemOf(event.target);
    if (item && !isDisabledHoverItem(item)) {
      if (item !== active) activate(item);
    } else hide(item ? HIDE_REASONS.focusDisabled : HIDE_REASONS.focusLeft);
  };
  const onFocusOut = (event: FocusEvent) => {
    const next = event.relatedTarget;
    if (next instanceof Node && container.contains(next)) return;
    if (!pointer) hide(HIDE_REASONS.focusLeft);
  };
  const onKeyDown = () => {
    pointer = null;
  };

  const elementAtPointer = (): Element | null => {
    if (!pointer || typeof document.elementFromPoint !== "function") return null;
    return document.elementFromPoint(pointer.x, pointer.y);
  };

  const recheck = () => {
    frame = null;
    if (active && active.isConnected && container.contains(active)) {
      const rect = active.getBoundingClientRect();
      const pointerInside =
        !pointer ||
        (pointer.x >= rect.left && pointer.x <= rect.right && pointer.y >= rect.top && pointer.y <= rect.bottom);
      if (pointerInside) {
        if (!sameBox(box, measure(active))) place(active, true);
        return;
      }
      const under = elementAtPointer();
      const item = itemOf(under);
      if (item && !isDisabledHoverItem(item)) activate(item, true);
      else if (!inContinuityWithActive(under)) hide(HIDE_REASONS.layout);
      return;
    }
    const item = itemOf(elementAtPointer());
    if (item && !isDisabledHoverItem(item)) {
      active = null;
      activate(item, true);
    } else hide(HIDE_REASONS.removed);
  };
  const scheduleRecheck = () => {
    if (frame !== null || !visible) return;
    frame = requestAnimationFrame(recheck);
  };

  container.addEventListener("pointermove", onPointerMove);
  container.addEventListener("pointerleave", onPointerLeave);
  container.addEventListener("focusin", onFocusIn);
  container.addEventListener("focusout", onFocusOut);
  container.addEventListener("keydown", onKeyDown);
  container.addEventListener("scroll", scheduleRecheck, true);
  window.addEventListener("resize", scheduleRecheck);
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(scheduleRecheck) : null;
  observer?.observe(container);
  const mutations = typeof MutationObserver === "function" ? new MutationObserver(scheduleRecheck) : null;
  mutations?.observe(container, { childList: true, subtree: true });

  return () => {
    container.removeEventListener("pointermove", onPointerMove);
    container.removeEventListener("pointerleave", onPointerLeave);
    container.removeEventListener("focusin", onFocusIn);
    container.removeEventListener("focusout", onFocusOut);
    container.removeEventListener("keydown", onKeyDown);
    container.removeEventListener("scroll", scheduleRecheck, true);
    window.removeEventListener("resize", scheduleRecheck);
    observer?.disconnect();
    mutations?.disconnect();
    if (frame !== null) cancelAnimationFrame(frame);
    active?.removeAttribute(ACTIVE);
  };
}
