// "Minimal mode": the apps that minimal mode asks to close, chosen from
// those with a window open.

import { useEffect, useRef, useState } from "react";
import { AppRow, ErrorLine, LoadingApps } from "./parts";
import { errorText, minimalAdd, minimalList, minimalRemove, type MinimalList } from "./client";

export function MinimalModePanel() {
  const [state, setState] = useState<MinimalList | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const popover = useRef<HTMLDivElement>(null);

  const reload = async () => setState(await minimalList());
  const run = async (work: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
      await reload();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  useEffect(() => {
    reload().catch((e) => setError(errorText(e)));
  }, []);

  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (popover.current && !popover.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [open]);

  const disabled = busy || state === null;
  return (
    <section className="phones-section" aria-label="Minimal mode">
      <div className="phones-header">
        <div className="min-w-0">
          <h4 className="phones-title">
            Minimal mode {state?.active && <span className="phones-badge">On now</span>}
          </h4>
          <p className="phones-text">
            From Orvex’s Control tab: Best power efficiency, monitor off, and these apps asked to close (they can ask to save). Tapping it again brings them back.
          </p>
        </div>
        <div className="phones-actions pc-popover-anchor" ref={popover}>
          <button
            type="button"
            className="phones-button"
            disabled={disabled}
            onClick={() =>
              void run(async () => {
                setOpen(true);
              })
            }
          >
            Add app…
          </button>
          {open && state && (
            <div className="pc-popover" style={{ width: 300 }}>
              {state.running.length === 0 ? (
                <p className="phones-text">No other apps have a window open. Open the app, then add it here.</p>
              ) : (
                <ul className="phones-list" aria-label="Apps with a window open">
                  {state.running.map((app) => (
                    <li key={app.exe}>
                      <button
                        type="button"
                        className="pc-popover-item"
                        onClick={() => {
                          setOpen(false);
                          void run(() => minimalAdd(app.exe, app.name));
                        }}
                      >
                        <span className="phones-name">{app.name}</span>
                        <span className="phones-detail">{app.title ?? app.exe}</span>
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </div>
      </div>
      {state === null && !error && <LoadingApps />}
      {state !== null && state.apps.length === 0 && <p className="phones-text">No apps. Minimal mode only changes power mode and the monitor.</p>}
      {state !== null && state.apps.length > 0 && (
        <ul className="phones-list">
          {state.apps.map((app) => (
            <AppRow key={app.exe} name={app.name} detail={app.exe} removeTitle="Don't close it in Minimal mode" disabled={busy} onRemove={() => void run(() => minimalRemove(app.exe))} />
          ))}
        </ul>
      )}
      <ErrorLine error={error} />
    </section>
  );
}
