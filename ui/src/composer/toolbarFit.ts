// How much the composer's toolbar gives way to fit its width, measured after
// each layout (before it is painted): 0 shows everything; 1 draws the pickers
// as their icons; 2 moves the less used controls behind "More controls"; 3
// breaks the row in two; 4 lets the model's name shrink. Send, Stop, the
// model and the permission mode stay in the toolbar at every level.
import { useLayoutEffect, useRef, useState, type RefObject } from "react";

export const TOOLBAR_FIT_LEVELS = 4;

export function useToolbarFit(ref: RefObject<HTMLElement | null>): number {
  const [level, setLevel] = useState(0);
  const width = useRef(-1);
  // Over-full: one step more, measured again before the paint.
  useLayoutEffect(() => {
    const el = ref.current;
    if (el && level < TOOLBAR_FIT_LEVELS && el.scrollWidth > el.clientWidth + 1) setLevel(level + 1);
  });
  // A new width starts from everything shown again.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const now = Math.round(el.clientWidth);
      if (now === width.current) return;
      width.current = now;
      setLevel(0);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  return level;
}
