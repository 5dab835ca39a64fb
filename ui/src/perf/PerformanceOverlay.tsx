// The overlay panel at the bottom right: the live frame rate, long tasks and
// hover highlight counts, the recorder controls and the newest hover events.
// Shown while the overlay is open or a recording runs.

import { useEffect, useState, useSyncExternalStore } from "react";
import { shortcutLabel } from "../keys";
import { fpsTone, hoverCounts, useLiveMeter } from "./liveMeter";
import { STUTTER_MS } from "./report";
import { clearHoverLog, hoverEvents, isPerformanceOverlayOpen, isRecording, recorderStatus, recorderStatusText, resetRecorderStatus, setPerformanceOverlay, startRecording, stopRecording, subscribePerf } from "./probe";

const TONE_CLASS = { good: "text-green-400", fair: "text-amber-400", poor: "text-red-400" } as const;

const useProbe = <T,>(read: () => T) => useSyncExternalStore(subscribePerf, read, read);

export function PerformanceOverlay() {
  const open = useProbe(isPerformanceOverlayOpen);
  const recording = useProbe(isRecording);
  const status = useProbe(recorderStatus);
  const hovers = useProbe(hoverEvents);
  const [, tick] = useState(0);
  useEffect(() => {
    if (status.state !== "recording") return;
    const timer = setInterval(() => tick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [status.state]);
  const shown = open || recording;
  const meter = useLiveMeter(shown);
  if (!shown) return null;
  const newest = hovers.find((h) => h.kind !== "hide");
  const counts = hoverCounts(hovers, performance.now());
  const keys = shortcutLabel("View: Toggle Performance Overlay");
  const elapsed = status.state === "recording" ? Math.floor((Date.now() - status.startedAt) / 1000) : 0;
  return (
    <aside aria-label="Performance" className="fixed bottom-3 right-3 z-[9999] w-72 rounded-lg border border-[var(--border)] bg-[var(--surface,#111)] p-2 text-xs shadow-xl">
      <header className="mb-1 flex items-center gap-2">
        <span className="flex-1 font-semibold">Performance{keys ? ` · ${keys}` : ""}</span>
        <button type="button" aria-label="Reset hover log" onClick={clearHoverLog}>
          Reset
        </button>
        <button type="button" aria-label="Close performance overlay" onClick={() => void setPerformanceOverlay(false)}>
          ×
        </button>
      </header>
      <dl className="my-1 grid grid-cols-[auto_1fr] gap-x-2 gap-y-0.5">
        <dt className="opacity-70">FPS</dt>
        <dd data-perf-row="fps">
          <span data-tone={meter ? fpsTone(meter.fps) : undefined} className={TONE_CLASS[meter ? fpsTone(meter.fps) : "poor"]}>{meter?.fps ?? 0}</span> · worst {meter?.worstMs ?? 0}ms · stutters {meter?.stutters ?? 0}
        </dd>
        <dt className="opacity-70">Long tasks</dt>
        <dd data-perf-row="long-tasks">{meter && !meter.longTasks ? "not supported" : `${meter?.longTasks?.count ?? 0} · longest ${meter?.longTasks?.longestMs ?? 0}ms`}</dd>
        <dt className="opacity-70">Surface</dt>
        <dd data-perf-row="surface">{newest ? newest.surface : "hover a list…"}</dd>
        <dt className="opacity-70">Glide</dt>
        <dd data-perf-row="glide">
          {counts.glide} glide · {counts.snap} snap · {counts.hide} hide
        </dd>
      </dl>
      {newest?.ownFill && (
        <p className="my-1 opacity-70">
          This item has its own background under the highlight. Fine for a card&apos;s resting tint; a problem only if it appears on hover (the row lights up before the glide arrives).
        </p>
      )}
      <div className="my-1 rounded border border-[var(--border)] p-1">
        {status.state === "recording" ? (
          <div className="flex items-center gap-2">
            <span className="h-2 w-2 animate-pulse rounded-full bg-red-500" />
            <span className="flex-1">
              Recording {Math.floor(elapsed / 60)}:{String(elapsed % 60).padStart(2, "0")}
            </span>
            <button type="button" onClick={() => void stopRecording()}>
              Stop &amp; save log
            </button>
          </div>
        ) : (
          <div className="flex flex-col gap-1">
            <span className="break-all">{recorderStatusText(status)}</span>
            <div className="flex gap-2">
              <button
                type="button"
                disabled={status.state === "saving"}
                onClick={() => {
                  resetRecorderStatus();
                  startRecording();
                }}
              >
                Start log
              </button>
              {(status.state === "saved" || status.state === "error") && (
                <button type="button" onClick={resetRecorderStatus}>
                  Dismiss
                </button>
              )}
            </div>
          </div>
        )}
      </div>
      <ul>
        {hovers.slice(0, 8).map((h, i) => (
          <li key={`${h.at}-${i}`} className="truncate">
            {h.kind} {h.kind === "hide" ? h.reason : `${h.item}${h.ownFill ? " · own fill" : ""}`}
          </li>
        ))}
      </ul>
      <p className="my-1 opacity-70">Window: last 10s. Stutter = a frame over {STUTTER_MS}ms. Snap = the highlight appeared without gliding.</p>
    </aside>
  );
}
