// Live step pacing: while a phase is active, steps that arrive after it was
// first drawn enter one after another instead of all at once. A backlog
// enters faster, so a burst of ten steps is in within about two seconds.

import { useContext, useEffect, useReducer, useRef } from "react";
import { TranscriptContext } from "./context";
import { prefersReducedMotion } from "../lib/appearance";

/** Steps arriving this soon after the view became visible show at once. */
export const PACE_GRACE_MS = 400;
const FIRST_PACE_MS = 480;
const MIN_PACE_MS = 160;

/** The pace of a step that waits `wait` ms for its slot. */
export const paceFor = (wait: number) => Math.max(MIN_PACE_MS, FIRST_PACE_MS * Math.min(1, (2000 - wait) / 1040));

export type StepState = "waiting" | "entering" | "settled";

interface Slot {
  start: number;
  pace: number;
}

/** The schedule of one phase's arriving steps. */
export class StepPacer {
  private slots = new Map<string, Slot>();
  private settled = new Set<string>();
  private slotEnd = -Infinity;

  constructor(initial: Iterable<string>) {
    for (const id of initial) this.settled.add(id);
  }

  /** Schedules the ids not seen before; returns whether any was added. */
  arrive(ids: string[], now: number, paced: boolean): boolean {
    let added = false;
    for (const id of ids) {
      if (this.settled.has(id) || this.slots.has(id)) continue;
      added = true;
      if (!paced) {
        this.settled.add(id);
        continue;
      }
      const start = Math.max(now, this.slotEnd);
      const pace = paceFor(start - now);
      this.slots.set(id, { start, pace });
      this.slotEnd = start + pace;
    }
    return added;
  }

  state(id: string, now: number): StepState {
    const slot = this.slots.get(id);
    if (!slot) return "settled";
    if (now < slot.start) return "waiting";
    return "entering";
  }

  pace(id: string): number | undefined {
    return this.slots.get(id)?.pace;
  }

  /** The next time a waiting step starts or an entering one should have ended. */
  nextChange(now: number): number | undefined {
    let next: number | undefined;
    for (const slot of this.slots.values()) {
      const t = now < slot.start ? slot.start : slot.start + slot.pace;
      if (t > now && (next === undefined || t < next)) next = t;
    }
    return next;
  }

  settle(id: string): void {
    if (this.slots.delete(id)) this.settled.add(id);
  }

  /** Settles the entering steps whose slot has ended (a missed animation end). */
  settleDue(now: number): void {
    for (const [id, slot] of this.slots) if (now >= slot.start + slot.pace) this.settle(id);
  }

  settleAll(): void {
    for (const id of [...this.slots.keys()]) this.settle(id);
    this.slotEnd = -Infinity;
  }

  get pending(): number {
    return this.slots.size;
  }
}

/**
 * The entrance state of a phase's steps. Returns a reader of each step's
 * state and pace and the handler of a step's entrance animation ending.
 */
export function useStepPacing(ids: string[], active: boolean) {
  const { visible } = useContext(TranscriptContext);
  const pacer = useRef<StepPacer | null>(null);
  if (!pacer.current) pacer.current = new StepPacer(ids);
  const visibleSince = useRef(visible ? performance.now() : Infinity);
  const [, rerender] = useReducer((n: number) => n + 1, 0);

  useEffect(() => {
    if (visible) visibleSince.current = performance.now();
    else {
      visibleSince.current = Infinity;
      pacer.current!.settleAll();
      rerender();
    }
  }, [visible]);

  const now = performance.now();
  const paced = active && visible && !prefersReducedMotion() && now - visibleSince.current > PACE_GRACE_MS;
  pacer.current.arrive(ids, now, paced);
  if (!active) pacer.current.settleAll();

  useEffect(() => {
    const p = pacer.current!;
    if (!p.pending) return;
    const next = p.nextChange(performance.now());
    if (next === undefined) return;
    // A little past the slot's end, so that the animation's own end usually settles it first.
    const t = setTimeout(() => {
      p.settleDue(performance.now());
      rerender();
    }, Math.max(0, next - performance.now()) + 40);
    return () => clearTimeout(t);
  });

  const current = pacer.current;
  return {
    state: (id: string) => current.state(id, performance.now()),
    pace: (id: string) => current.pace(id),
    ended: (id: string) => {
      current.settle(id);
      rerender();
    },
  };
}
