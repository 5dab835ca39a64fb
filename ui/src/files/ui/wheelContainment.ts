// Wheel containment for scroll areas: a wheel movement that would carry the
// container past its edge does not scroll the page behind it, unless an
// element between the pointer's target and the container can still scroll
// that way.

import { useEffect, type RefObject } from "react";

function canScroll(element: Element, delta: number, horizontal: boolean): boolean {
  if (delta === 0) return false;
  const style = getComputedStyle(element);
  const overflow = horizontal ? style.overflowX : style.overflowY;
  if (overflow !== "auto" && overflow !== "scroll" && overflow !== "overlay") return false;
  const position = horizontal ? element.scrollLeft : element.scrollTop;
  const extent = horizontal ? element.scrollWidth - element.clientWidth : element.scrollHeight - element.clientHeight;
  return delta < 0 ? position > 0 : position < extent - 1;
}

/** Whether the wheel event must be stopped at the container. */
export function shouldContainWheel(container: Element, target: Element | null, deltaX: number, deltaY: number, horizontal = false): boolean {
  if (horizontal && Math.abs(deltaX) <= Math.abs(deltaY)) return false;
  const delta = horizontal ? deltaX : deltaY;
  if (delta === 0) return false;
  for (let node = target; node && node !== container; node = node.parentElement) {
    if (canScroll(node, delta, horizontal)) return false;
  }
  const position = horizontal ? container.scrollLeft : container.scrollTop;
  const extent = horizontal ? container.scrollWidth - container.clientWidth : container.scrollHeight - container.clientHeight;
  return delta < 0 ? position <= 0 : position >= extent - 1;
}

/** Attaches wheel containment to a scroll container; answers the detach. */
export function attachWheelContainment(container: HTMLElement, options: { horizontal?: boolean } = {}): () => void {
  const onWheel = (event: WheelEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    if (shouldContainWheel(container, target, event.deltaX, event.deltaY, options.horizontal)) event.preventDefault();
  };
  container.addEventListener("wheel", onWheel, { passive: false });
  return () => container.removeEventListener("wheel", onWheel);
}

export function useWheelContainment(ref: RefObject<HTMLElement | null>, options: { horizontal?: boolean } = {}): void {
  const horizontal = options.horizontal ?? false;
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    return attachWheelContainment(element, { horizontal });
  }, [ref, horizontal]);
}
