// The overlay panel at the bottom right: recorder controls and the newest
// hover events. Shown while the overlay is open or a recording runs.

import { useEffect, useState, useSyncExternalStore } from "react";
import { clearHoverLog, hoverEvents, isPerformanceOverlayOpen, isRecording, recorderStatus, recorderStatusText, resetRecorderStatus, setPerformanceOverlay, startRecording, stopRecording, subscribePerf } from "./probe";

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
  if (!open && !recording) return null;
  const newest = hovers.find((h) => h.kind !== "hide");
  const elapsed = status.state === "recording" ? Math.floor((Date.now() - status.startedAt) / 1000) : 0;
  return (
    <aside aria-label="Performance" className="fixed bottom-3 right-3 z-[9999] w-72 rounded-lg border border-[var(--border)] bg-[var(--surface,#111)] p-2 text-xs shadow-xl">
      <header className="mb-1 flex items-center gap-2">
        <span className="flex-1 font-semibold">Performance · Ctrl+Alt+Shift+P</span>
        <button type="button" aria-label="Reset hover log" onClick={clearHoverLog}>
          Reset
        </button>
        <button type="button" aria-label="Close performance overlay" onClick={() => void setPerformanceOverlay(false)}>
          ×
        </button>
      </header>
      <div>Surface: {newest ? newest.surface : "hover a list…"}</div>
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
            {h.kind} {h.kind === "hide" ? h.reason : h.item}
          </li>
        ))}
      </ul>
    </aside>
  );
}
