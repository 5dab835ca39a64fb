// The performance overlay's open state, the hover log and the recorder that
// samples the page once a second, times every command call, pings the core
// and saves the log into the Downloads folder.

import { hasBridge, setInvokeMeter } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { readRaw, writeRaw } from "../lib/preferences/store";
import { buildPerfReport, MAX_CALLS, MAX_HOVERS, MAX_SAMPLES, perfLogName, PING_COMMANDS, SLOW_CALL_MS, STUTTER_MS, type CommandCall, type HoverEvent, type LongTask, type PerfSample, type PingSample, type Recording } from "./report";

export const PERF_OVERLAY_KEY = "orvex.perfOverlay";
export const MEASURE_NAVIGATION_KEY = "orvex.measureNavigation";
const HOVER_LIST_MAX = 60;

type Listener = () => void;
const listeners = new Set<Listener>();
const changed = () => listeners.forEach((l) => l());
export function subscribePerf(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// --- overlay and hover log -----------------------------------------------------------

let overlayOpen = readRaw(PERF_OVERLAY_KEY) === "true";
let hoverList: HoverEvent[] = [];

export const isPerformanceOverlayOpen = () => overlayOpen;
export const hoverEvents = (): readonly HoverEvent[] => hoverList;

export async function setPerformanceOverlay(open: boolean): Promise<void> {
  if (!open && recording) await stopRecording();
  overlayOpen = open;
  writeRaw(PERF_OVERLAY_KEY, open ? "true" : "false");
  if (!open) hoverList = [];
  changed();
}

/** "View: Toggle Performance Overlay" and the menu item `toggle_perf_overlay`. */
export function togglePerformanceOverlay(): Promise<void> {
  return setPerformanceOverlay(!overlayOpen);
}

export function clearHoverLog(): void {
  hoverList = [];
  changed();
}

/** Records one hover-highlight event; nothing unless the overlay is open or a recording runs. */
export function hoverDebugLog(event: Omit<HoverEvent, "at">): void {
  if (!overlayOpen && !recording) return;
  const full = { ...event, at: performance.now() };
  if (overlayOpen) hoverList = [full, ...hoverList].slice(0, HOVER_LIST_MAX);
  if (recording && recording.hovers.length < MAX_HOVERS) recording.hovers.push({ ...full, t: (full.at - recording.t0) / 1000 });
  changed();
}

/** Whether tab switches are measured ("orvex.measureNavigation" is "1"), read once per page. */
export const measuresNavigation = readRaw(MEASURE_NAVIGATION_KEY) === "1";

// --- recorder ----------------------------------------------------------------------------

export type RecorderStatus =
  | { state: "idle" }
  | { state: "recording"; startedAt: number }
  | { state: "saving" }
  | { state: "saved"; path: string }
  | { state: "error"; message: string };

let status: RecorderStatus = { state: "idle" };
export const recorderStatus = () => status;
export const isRecording = () => recording !== null;
function setStatus(next: RecorderStatus) {
  status = next;
  changed();
}
export function resetRecorderStatus(): void {
  if (status.state === "saved" || status.state === "error") setStatus({ state: "idle" });
}

interface Live extends Recording {
  t0: number;
  frames: number[];
  lastFrame: number;
  pointer: { x: number; y: number } | null;
  hoverMark: number;
  longMark: number;
  inFlight: Map<number, { command: string; sent: number }>;
  pingsWaiting: boolean;
  stop: Array<() => void>;
}
let recording: Live | null = null;
let nextCallId = 0;

/** The labelled areas under a point, outermost first. */
export function locationAt(x: number | null, y: number | null): string {
  if (x === null || y === null) return "(pointer not moved)";
  let el: Element | null = typeof document.elementFromPoint === "function" ? document.elementFromPoint(x, y) : null;
  const labels: string[] = [];
  while (el && labels.length < 4) {
    const label = el.getAttribute("data-debug-surface") || el.getAttribute("aria-label") || (el.hasAttribute("data-session-board") ? "Session Manager" : null);
    if (label && !labels.includes(label)) labels.push(label);
    el = el.parentElement;
  }
  return labels.length ? labels.reverse().join(" › ") : "(unlabelled area)";
}

export function sampleFrames(frames: readonly number[]): { fps: number; worstMs: number; stutters: number } {
  const sum = frames.reduce((a, f) => a + f, 0);
  return {
    fps: sum > 0 ? Math.round((frames.length * 1000) / sum) : 0,
    worstMs: Math.round(Math.max(0, ...frames)),
    stutters: frames.filter((f) => f > STUTTER_MS).length,
  };
}

/** One sample from the frames, long tasks and hovers since the previous one; none past 3,600. */
export function takeSample(r: Live, now: number): void {
  if (r.samples.length >= MAX_SAMPLES) return;
  const frames = r.frames.splice(0);
  const longs = r.longTasks.slice(r.longMark);
  r.longMark = r.longTasks.length;
  const hovers = r.hovers.slice(r.hoverMark);
  r.hoverMark = r.hovers.length;
  const sample: PerfSample = {
    t: Math.round((now - r.t0) / 100) / 10,
    ...sampleFrames(frames),
    longTasks: longs.length,
    longestTaskMs: Math.round(Math.max(0, ...longs.map((l) => l.durationMs))),
    location: locationAt(r.pointer?.x ?? null, r.pointer?.y ?? null),
    glides: hovers.filter((h) => h.kind === "glide").length,
    snaps: hovers.filter((h) => h.kind === "snap").length,
    hides: hovers.filter((h) => h.kind === "hide").length,
  };
  r.samples.push(sample);
}

async function ping(r: Live): Promise<void> {
  if (r.pingsWaiting) return;
  r.pingsWaiting = true;
  const inFlight = r.inFlight.size;
  const t = (performance.now() - r.t0) / 1000;
  const timed = (name: "perf_ping_main" | "perf_ping_pool" | "perf_ping_db") => {
    const sent = performance.now();
    return call(name).then(
      () => Math.round(performance.now() - sent),
      () => undefined,
    );
  };
  const [mainMs, poolMs, dbMs] = await Promise.all([timed("perf_ping_main"), timed("perf_ping_pool"), timed("perf_ping_db")]);
  r.pingsWaiting = false;
  if (recording === r) r.pings.push({ t, mainMs, poolMs, dbMs, inFlight } satisfies PingSample);
}

function meterCalls(r: Live): () => void {
  setInvokeMeter((command, answer) => {
    if (PING_COMMANDS.has(command)) return;
    const id = nextCallId++;
    const sent = performance.now();
    const waiting = [...r.inFlight.values()];
    r.inFlight.set(id, { command, sent });
    r.maxInFlight = Math.max(r.maxInFlight, r.inFlight.size);
    const settle = (failed: boolean) => {
      r.inFlight.delete(id);
      if (r.calls.length >= MAX_CALLS) return;
      const took = Math.round(performance.now() - sent);
      const entry: CommandCall = { t: (sent - r.t0) / 1000, command, ms: took, failed, inFlight: waiting.length };
      if (took >= SLOW_CALL_MS && waiting.length) entry.others = waiting.slice(0, 10).map((w) => `${w.command} (${Math.round(sent - w.sent)}ms)`);
      r.calls.push(entry);
    };
    answer.then(() => settle(false), () => settle(true));
  });
  return () => setInvokeMeter(null);
}

export function startRecording(): void {
  if (recording) return;
  const t0 = performance.now();
  const r: Live = {
    startedAt: new Date(),
    endedAt: new Date(),
    window: { width: window.innerWidth, height: window.innerHeight, ratio: window.devicePixelRatio || 1 },
    userAgent: navigator.userAgent,
    inDesktopApp: hasBridge(),
    samples: [],
    longTasks: [],
    calls: [],
    pings: [],
    hovers: [],
    maxInFlight: 0,
    t0,
    frames: [],
    lastFrame: t0,
    pointer: null,
    hoverMark: 0,
    longMark: 0,
    inFlight: new Map(),
    pingsWaiting: false,
    stop: [],
  };
  recording = r;
  if (typeof requestAnimationFrame === "function") {
    let frame = 0;
    const onFrame = (now: number) => {
      r.frames.push(now - r.lastFrame);
      r.lastFrame = now;
      frame = requestAnimationFrame(onFrame);
    };
    frame = requestAnimationFrame(onFrame);
    r.stop.push(() => cancelAnimationFrame(frame));
  }
  const onPointer = (e: PointerEvent) => (r.pointer = { x: e.clientX, y: e.clientY });
  window.addEventListener("pointermove", onPointer, { capture: true, passive: true });
  r.stop.push(() => window.removeEventListener("pointermove", onPointer, { capture: true }));
  if (typeof PerformanceObserver !== "undefined" && PerformanceObserver.supportedEntryTypes?.includes("longtask")) {
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        const attribution = (entry as PerformanceEntry & { attribution?: Array<{ containerName?: string }> }).attribution;
        r.longTasks.push({ t: (entry.startTime - r.t0) / 1000, durationMs: Math.round(entry.duration), source: attribution?.[0]?.containerName || entry.name || "self" } satisfies LongTask);
      }
    });
    observer.observe({ type: "longtask" });
    r.stop.push(() => observer.disconnect());
  }
  if (r.inDesktopApp) {
    r.stop.push(meterCalls(r));
    const pinger = setInterval(() => void ping(r), 1000);
    r.stop.push(() => clearInterval(pinger));
  }
  const sampler = setInterval(() => takeSample(r, performance.now()), 1000);
  r.stop.push(() => clearInterval(sampler));
  setStatus({ state: "recording", startedAt: Date.now() });
}

/** The folder text without trailing separators, joined with the separator it uses. */
export function perfLogPaths(home: string, start: Date): [string, string] {
  const trimmed = home.replace(/[\\/]+$/, "");
  const sep = trimmed.includes("\\") ? "\\" : "/";
  const name = perfLogName(start);
  return [`${trimmed}${sep}Downloads${sep}${name}`, `${trimmed}${sep}${name}`];
}

/** Stops the recording and saves its log; the saved path, or null on failure. */
export async function stopRecording(): Promise<string | null> {
  const r = recording;
  if (!r) return null;
  recording = null;
  r.stop.forEach((stop) => stop());
  r.endedAt = new Date();
  setStatus({ state: "saving" });
  const content = buildPerfReport(r);
  try {
    const home = String(await call("home_dir"));
    const [downloads, fallback] = perfLogPaths(home, r.startedAt);
    try {
      await call("write_text_file", { path: downloads, content });
      setStatus({ state: "saved", path: downloads });
      return downloads;
    } catch {
      await call("write_text_file", { path: fallback, content });
      setStatus({ state: "saved", path: fallback });
      return fallback;
    }
  } catch (e) {
    setStatus({ state: "error", message: typeof e === "string" ? e : e instanceof Error ? e.message : String(e) });
    return null;
  }
}

export function recorderStatusText(s: RecorderStatus): string {
  if (s.state === "error") return `Could not save the log: ${s.message}`;
  if (s.state === "saved") return `Saved: ${s.path}`;
  if (s.state === "saving") return "Saving log…";
  return "Record FPS, location and glide while you move around";
}

/** For tests: the live recording, to take samples by hand. */
export function liveRecordingForTests(): Live | null {
  return recording;
}
