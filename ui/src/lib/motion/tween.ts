// Numeric tweens driven by animation frames, for sizes the Web Animations
// interface cannot interpolate (grid tracks) or that must be read back while
// running (a width interrupted half way continues from where it is).

/** The CSS cubic-bezier timing function as a function of progress 0..1. */
export function cubicBezier(x1: number, y1: number, x2: number, y2: number): (t: number) => number {
  const cx = 3 * x1;
  const bx = 3 * (x2 - x1) - cx;
  const ax = 1 - cx - bx;
  const cy = 3 * y1;
  const by = 3 * (y2 - y1) - cy;
  const ay = 1 - cy - by;
  const sampleX = (u: number) => ((ax * u + bx) * u + cx) * u;
  const sampleY = (u: number) => ((ay * u + by) * u + cy) * u;
  const slopeX = (u: number) => (3 * ax * u + 2 * bx) * u + cx;
  const solve = (x: number) => {
    let u = x;
    for (let i = 0; i < 8; i++) {
      const err = sampleX(u) - x;
      if (Math.abs(err) < 1e-6) return u;
      const d = slopeX(u);
      if (Math.abs(d) < 1e-6) break;
      u -= err / d;
    }
    // Bisection where Newton's step stalls.
    let lo = 0;
    let hi = 1;
    u = x;
    for (let i = 0; i < 40 && hi - lo > 1e-7; i++) {
      if (sampleX(u) < x) lo = u;
      else hi = u;
      u = (lo + hi) / 2;
    }
    return u;
  };
  return (t: number) => (t <= 0 ? 0 : t >= 1 ? 1 : sampleY(solve(t)));
}

export interface Tween {
  /** The value painted last. */
  current(): number;
  /** Stops where it is; no further frame is painted and `done` is not called. */
  cancel(): void;
}

export interface TweenOptions {
  from: number;
  to: number;
  duration: number;
  easing: (t: number) => number;
  /** Paints one value. */
  frame(value: number): void;
  done?(): void;
  /** The frame scheduler; animation frames by default. */
  schedule?: (step: (now: number) => void) => number;
  unschedule?: (handle: number) => void;
}

/** Runs from `from` to `to`, starting on the next frame. */
export function tween(o: TweenOptions): Tween {
  const schedule = o.schedule ?? ((step) => requestAnimationFrame(step));
  const unschedule = o.unschedule ?? ((h) => cancelAnimationFrame(h));
  let value = o.from;
  let start: number | null = null;
  let handle = 0;
  let live = true;
  const step = (now: number) => {
    if (!live) return;
    if (start === null) start = now;
    const t = o.duration > 0 ? Math.min(1, (now - start) / o.duration) : 1;
    value = o.from + (o.to - o.from) * o.easing(t);
    o.frame(value);
    if (t < 1) handle = schedule(step);
    else {
      live = false;
      o.done?.();
    }
  };
  handle = schedule(step);
  return {
    current: () => value,
    cancel() {
      if (!live) return;
      live = false;
      unschedule(handle);
    },
  };
}
