// The open and close motion of the inset layout's side tracks (the terminal
// dock's grid track and the right panel's width): opening runs from 0, or
// from where a running motion is, to the full size in 240 ms; closing runs to
// 0 in 200 ms; a closing track stays drawn until its motion ends.

import { useLayoutEffect, useRef, useState } from "react";
import { prefersReducedMotion } from "../../lib/appearance";
import { cubicBezier, tween, type Tween } from "../../lib/motion";

export const TRACK_OPEN_MS = 240;
export const TRACK_CLOSE_MS = 200;
export const TRACK_EASING = cubicBezier(0.32, 0.72, 0, 1);

export interface TrackMotionOptions {
  open: boolean;
  /** The full size in pixels. */
  size: number;
  /** Whether this change may animate (reduced motion never does). */
  animate: boolean;
  /** Paints a size while moving; null hands the track back to the layout. */
  paint(size: number | null): void;
  /** Changing it drops a running motion and applies the layout at once (another project). */
  resetKey?: string;
}

/** Whether the track is drawn: while open, and while its closing motion runs. */
export function useTrackMotion({ open, size, animate, paint, resetKey = "" }: TrackMotionOptions): boolean {
  const [drawn, setDrawn] = useState(open);
  const running = useRef<Tween | null>(null);
  const last = useRef({ open, resetKey, size });
  const latestPaint = useRef(paint);
  latestPaint.current = paint;

  useLayoutEffect(() => {
    const was = last.current;
    last.current = { open, resetKey, size };
    const stop = () => {
      const current = running.current;
      running.current = null;
      current?.cancel();
      return current;
    };
    if (was.open === open && was.resetKey === resetKey) {
      // A new layout (another size) stops a running motion.
      if (was.size !== size && running.current) {
        stop();
        latestPaint.current(null);
        setDrawn(open);
      }
      return;
    }
    if (was.resetKey !== resetKey || !animate || prefersReducedMotion()) {
      stop();
      latestPaint.current(null);
      setDrawn(open);
      return;
    }
    const previous = stop();
    const from = previous ? previous.current() : open ? 0 : size;
    setDrawn(true);
    latestPaint.current(from);
    running.current = tween({
      from,
      to: open ? size : 0,
      duration: open ? TRACK_OPEN_MS : TRACK_CLOSE_MS,
      easing: TRACK_EASING,
      frame: (v) => latestPaint.current(Math.max(0, v)),
      done: () => {
        running.current = null;
        latestPaint.current(null);
        if (!open) setDrawn(false);
      },
    });
  }, [open, resetKey, size, animate]);

  useLayoutEffect(
    () => () => {
      running.current?.cancel();
      running.current = null;
    },
    [],
  );
  return drawn || open;
}
