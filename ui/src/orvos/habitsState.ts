// The habits as the views see them: the list of each orvo (cached for the
// window's life, reloaded on file changes, focus and every 30 seconds), the
// running table of this window and the user's actions on a habit.

import { useEffect, useState } from "react";
import { nextScheduledRun } from "../lib/schedule";
import { onOrvoFilesChanged } from "./files";
import { HABITS_ACTIVE_EVENT, HABITS_CHECK_EVENT, loadHabits, updateHabits, type Habit } from "./habits";

const cache = new Map<string, Habit[]>();
const running = new Map<string, number>();

export function runningHabits(): ReadonlyMap<string, number> {
  return running;
}

/** The habit runner marks a run started or ended. */
export function setHabitRunning(habitId: string, startedAt: number | null): void {
  if (startedAt === null) running.delete(habitId);
  else running.set(habitId, startedAt);
  window.dispatchEvent(new Event(HABITS_ACTIVE_EVENT));
}

export const requestHabitCheck = (): void => void window.dispatchEvent(new Event(HABITS_CHECK_EVENT));

export function useHabits(orvo: string): { habits: Habit[] | null; reload(): void } {
  const [habits, setHabits] = useState<Habit[] | null>(() => cache.get(orvo) ?? null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    let live = true;
    loadHabits(orvo)
      .then((list) => {
        cache.set(orvo, list);
        if (live) setHabits(list);
      })
      .catch((e) => console.warn("[orvex] could not load the habits", e));
    return () => {
      live = false;
    };
  }, [orvo, tick]);
  useEffect(() => {
    const bump = () => setTick((t) => t + 1);
    const off = onOrvoFilesChanged(bump);
    window.addEventListener("focus", bump);
    const every = window.setInterval(bump, 30_000);
    return () => {
      off();
      window.removeEventListener("focus", bump);
      window.clearInterval(every);
    };
  }, []);
  return { habits, reload: () => setTick((t) => t + 1) };
}

/** A clock for the views: every minute and whenever a run starts or ends. */
export function useHabitClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const tick = () => setNow(Date.now());
    const every = window.setInterval(tick, 60_000);
    window.addEventListener(HABITS_ACTIVE_EVENT, tick);
    return () => {
      window.clearInterval(every);
      window.removeEventListener(HABITS_ACTIVE_EVENT, tick);
    };
  }, []);
  return now;
}

function change(orvo: string, habitId: string, edit: (h: Habit) => Habit | null): Promise<void> {
  return updateHabits(orvo, (habits) => ({
    habits: habits.flatMap((h) => {
      if (h.id !== habitId) return [h];
      const next = edit(h);
      return next ? [next] : [];
    }),
    result: undefined,
  })).catch((e) => console.warn("[orvex] Could not change the habit", e));
}

export const runHabitNow = (orvo: string, id: string) => change(orvo, id, (h) => ({ ...h, runRequested: true })).then(requestHabitCheck);
export const pauseHabit = (orvo: string, id: string) => change(orvo, id, (h) => ({ ...h, enabled: false }));
export const resumeHabit = (orvo: string, id: string) => change(orvo, id, (h) => ({ ...h, enabled: true, nextRunAt: nextScheduledRun(h.schedule, Date.now()) }));
export const removeHabit = (orvo: string, id: string) => change(orvo, id, () => null);

export interface HabitGroups {
  upNext: Habit[];
  doneToday: Habit[];
  later: Habit[];
  laterTitle: "Later" | "Scheduled";
}

const dayOf = (t: number) => new Date(t).toDateString();

/** "Up next today", "Done today" and the rest, enabled first and then by next run. */
export function groupHabits(habits: readonly Habit[], now: number, active: ReadonlyMap<string, number> = running): HabitGroups {
  const today = dayOf(now);
  const upNext: Habit[] = [];
  const doneToday: Habit[] = [];
  const later: Habit[] = [];
  for (const h of habits) {
    const due = h.runRequested === true || (h.enabled && h.nextRunAt <= now);
    if (active.has(h.id) || due || (h.enabled && dayOf(h.nextRunAt) === today)) upNext.push(h);
    else if (h.lastRunAt !== undefined && dayOf(h.lastRunAt) === today) doneToday.push(h);
    else later.push(h);
  }
  const order = (a: Habit, b: Habit) => Number(b.enabled) - Number(a.enabled) || a.nextRunAt - b.nextRunAt;
  const at = (h: Habit) => active.get(h.id) ?? (h.runRequested || h.nextRunAt <= now ? now : h.nextRunAt);
  upNext.sort((a, b) => Number(active.has(b.id)) - Number(active.has(a.id)) || at(a) - at(b));
  doneToday.sort((a, b) => (a.lastRunAt ?? 0) - (b.lastRunAt ?? 0));
  later.sort(order);
  return { upNext, doneToday, later, laterTitle: upNext.length || doneToday.length ? "Later" : "Scheduled" };
}
