// The overlay's live meter: frame rate, the worst frame and stutters of the
// last ten seconds, the long tasks of the same window, and the hover counts;
// and the tab-switch measure that "orvex.measureNavigation" turns on.

import { useEffect, useState } from "react";
import { STUTTER_MS, type HoverEvent } from "./report";
import { measuresNavigation } from "./probe";

export const METER_WINDOW_MS = 10_000;
export const METER_REFRESH_MS = 500;
export const METER_FRAMES = 1200;

export interface MeterReading {
  fps: number;
  worstMs: number;
  stutters: number;
  /** null where the page cannot observe long tasks. */
  longTasks: { count: number; longestMs: number } | null;
}

/** The reading of the newest frame durations and the long tasks (start time and duration) at `now`. */
export function meterReading(frames: readonly number[], longTasks: ReadonlyArray<{ at: number; ms: number }> | null, now: number): MeterReading {
  let sum = 0;
  let n = 0;
  for (let i = frames.length - 1; i >= 0 && sum < 1000; i--) {
    sum += frames[i];
    n++;
  }
  let worst = 0;
  let stutters = 0;
  let total = 0;
  for (let i = frames.length - 1; i >= 0 && total < METER_WINDOW_MS; i--) {
    total += frames[i];
    worst = Math.max(worst, frames[i]);
    if (frames[i] > STUTTER_MS) stutters++;
  }
  const recent = longTasks?.filter((t) => now - t.at <= METER_WINDOW_MS) ?? null;
  return {
    fps: sum > 0 ? Math.round((n * 1000) / sum) : 0,
    worstMs: Math.round(worst),
    stutters,
    longTasks: recent ? { count: recent.length, longestMs: Math.round(Math.max(0, ...recent.map((t) => t.ms))) } : null,
  };
}

export const fpsTone = (fps: number): "good" | "fair" | "poor" => (fps >= 55 ? "good" : fps >= 30 ? "fair" : "poor");

/** Glide, snap and hide counts of the hover events of the last ten seconds. */
export function hoverCounts(events: readonly HoverEvent[], now: number): Record<HoverEvent["kind"], number> {
  const out = { glide: 0, snap: 0, hide: 0 };
  for (const e of events) if (now - e.at <= METER_WINDOW_MS) out[e.kind]++;
  return out;
}

/** Runs the meter while `on`: frames on every animation frame, long tasks where observable, a reading every 500 ms. */
export function useLiveMeter(on: boolean): MeterReading | null {
  const [reading, setReading] = useState<MeterReading | null>(null);
  useEffect(() => {
    if (!on) return;
    const frames: number[] = [];
    let last = performance.now();
    let frame = requestAnimationFrame(function onFrame(t) {
      frames.push(t - last);
      if (frames.length > METER_FRAMES) frames.splice(0, frames.length - METER_FRAMES);
      last = t;
      frame = requestAnimationFrame(onFrame);
    });
    let longTasks: Array<{ at: number; ms: number }> | null = null;
    let observer: PerformanceObserver | null = null;
    if (typeof PerformanceObserver !== "undefined" && PerformanceObserver.supportedEntryTypes?.includes("longtask")) {
      longTasks = [];
      observer = new PerformanceObserver((list) => {
        for (const e of list.getEntries()) longTasks!.push({ at: e.startTime, ms: e.duration });
      });
      observer.observe({ type: "longtask" });
    }
    const timer = setInterval(() => {
      const now = performance.now();
      if (longTasks) longTasks = longTasks.filter((t) => now - t.at <= METER_WINDOW_MS);
      setReading(meterReading(frames, longTasks, now));
    }, METER_REFRESH_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearInterval(timer);
      observer?.disconnect();
    };
  }, [on]);
  return on ? reading : null;
}

// --- tab switches ---------------------------------------------------------------------------

export const TAB_SWITCH_MEASURE = "orvex:tab-switch";
const MAX_TAB_SWITCH_MEASURES = 100;
let pendingSwitch: { id: string; at: number; serial: number } | null = null;
let switchSerial = 0;

/** The user chose another tab: noted when tab switches are measured. */
export function noteTabSwitch(id: string, activeId: string): void {
  if (!measuresNavigation || id === activeId) return;
  pendingSwitch = { id, at: performance.now(), serial: ++switchSerial };
}

/**
 * Called once the workspace has rendered with `activeId` active: two frames
 * later the noted switch, if still the latest, becomes an "orvex:tab-switch"
 * measure whose detail holds the time until the render (`commitMs`).
 */
export function tabSwitchRendered(activeId: string): void {
  const noted = pendingSwitch;
  if (!noted || noted.id !== activeId) return;
  pendingSwitch = null;
  const commitMs = performance.now() - noted.at;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (noted.serial !== switchSerial) return;
      if (performance.getEntriesByName(TAB_SWITCH_MEASURE, "measure").length >= MAX_TAB_SWITCH_MEASURES) performance.clearMeasures(TAB_SWITCH_MEASURE);
      performance.measure(TAB_SWITCH_MEASURE, { start: noted.at, end: performance.now(), detail: { commitMs } });
    }),
  );
}

/** The root's side: reports each rendered active tab. */
export function useTabSwitchMeasure(activeId: string): void {
  useEffect(() => {
    if (measuresNavigation) tabSwitchRendered(activeId);
  }, [activeId]);
}
