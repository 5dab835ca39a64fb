// Resizing a panel by dragging its edge: the pointer is captured, the body
// cursor and the root's "is-resizing" class mark the drag, the width is
// painted at most once per animation frame and committed once on release or
// cancel.

export interface EdgeResize {
  /** The width for a pointer moved `dx` pixels since the press (already clamped). */
  widthAt(dx: number): number;
  paint(width: number): void;
  commit(width: number): void;
}

export function startEdgeResize(e: { button: number; pointerId: number; clientX: number; currentTarget: Element; preventDefault(): void }, o: EdgeResize, startWidth: number): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const handle = e.currentTarget;
  handle.setPointerCapture?.(e.pointerId);
  const startX = e.clientX;
  const root = document.documentElement;
  const cursor = document.body.style.cursor;
  document.body.style.cursor = "col-resize";
  root.classList.add("is-resizing");
  let frame = 0;
  let next = startWidth;
  const move = (ev: Event) => {
    next = o.widthAt((ev as PointerEvent).clientX - startX);
    if (!frame) {
      frame = requestAnimationFrame(() => {
        frame = 0;
        o.paint(next);
      });
    }
  };
  const end = () => {
    cancelAnimationFrame(frame);
    handle.removeEventListener("pointermove", move);
    handle.removeEventListener("pointerup", end);
    handle.removeEventListener("pointercancel", end);
    document.body.style.cursor = cursor;
    root.classList.remove("is-resizing");
    o.paint(next);
    o.commit(next);
  };
  handle.addEventListener("pointermove", move);
  handle.addEventListener("pointerup", end);
  handle.addEventListener("pointercancel", end);
}
