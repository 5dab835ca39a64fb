// The mascot that runs along the composer while a turn runs: one step of its
// motion at a time, so the view only draws what this returns.

export const RUNNER_SIZE = 16;
const SPEED = 70; // px per second
const LEAVE_SPEED = 220;
const MAX_STEP_MS = 48;
const COIN_EVERY_MS = 2000;
const STUN_MS = 900;

export interface RunnerState {
  x: number;
  dir: 1 | -1;
  /** Where the coin lies, when one does. */
  coin: number | null;
  coins: number;
  lastCoinAt: number;
  stunnedUntil: number;
  /** Whether it has bumped into the jump button already; afterwards it jumps over it. */
  bumped: boolean;
  /** How high it is off the edge while jumping over the button. */
  lift: number;
  leaving: boolean;
  gone: boolean;
}

export interface RunnerWorld {
  /** Milliseconds since the previous frame. */
  dtMs: number;
  now: number;
  width: number;
  busy: boolean;
  /** The horizontal span of the jump button over the track, when it is shown. */
  obstacle: readonly [number, number] | null;
  random(): number;
}

export function startRunner(now: number): RunnerState {
  return { x: 0, dir: 1, coin: null, coins: 0, lastCoinAt: now - COIN_EVERY_MS, stunnedUntil: 0, bumped: false, lift: 0, leaving: false, gone: false };
}

const overlaps = (x: number, [left, right]: readonly [number, number]) => x + RUNNER_SIZE > left && x < right;

export function stepRunner(s: RunnerState, w: RunnerWorld): RunnerState {
  if (s.gone) return s;
  const dt = Math.min(MAX_STEP_MS, Math.max(0, w.dtMs)) / 1000;
  const end = Math.max(0, w.width - RUNNER_SIZE);
  const next = { ...s, leaving: s.leaving || !w.busy };
  if (next.leaving) {
    // Off it runs the way it faces, then the overlay ends.
    next.x += next.dir * LEAVE_SPEED * dt;
    next.lift = 0;
    next.coin = null;
    next.gone = next.x > w.width || next.x < -RUNNER_SIZE;
    return next;
  }
  if (w.now < next.stunnedUntil) return next;
  let x = next.x + next.dir * SPEED * dt;
  if (x >= end) [x, next.dir] = [end, -1];
  else if (x <= 0) [x, next.dir] = [0, 1];
  const hit = w.obstacle && overlaps(x, w.obstacle);
  if (hit && !next.bumped && !overlaps(next.x, w.obstacle!)) {
    // The first time it bonks the button: it stops, dazed, and turns round.
    next.bumped = true;
    next.stunnedUntil = w.now + STUN_MS;
    next.dir = next.dir === 1 ? -1 : 1;
    return next;
  }
  if (hit && next.bumped) {
    const [left, right] = w.obstacle!;
    const span = right - left + RUNNER_SIZE;
    const along = (x + RUNNER_SIZE - left) / span;
    next.lift = Math.sin(Math.PI * Math.min(1, Math.max(0, along))) * RUNNER_SIZE * 1.25;
  } else next.lift = 0;
  next.x = x;
  if (next.coin !== null && Math.abs(next.coin - x) < RUNNER_SIZE * 0.75) {
    next.coin = null;
    next.coins += 1;
    next.lastCoinAt = w.now;
  }
  if (next.coin === null && w.now - next.lastCoinAt >= COIN_EVERY_MS && end > RUNNER_SIZE) {
    next.coin = Math.round(w.random() * end);
    next.lastCoinAt = w.now;
  }
  return next;
}

export const isStunned = (s: RunnerState, now: number): boolean => now < s.stunnedUntil;
