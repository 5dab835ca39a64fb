// "Apps your phone can control": the programs the phone's Computer screen
// may open, close, minimize, maximize and restart.

import { useEffect, useState } from "react";
import { AppWindow } from "../lib/icons";
import { AppRow, ErrorLine, LoadingApps } from "./parts";
import { chooseProgram, errorText, phoneAppsAdd, phoneAppsList, phoneAppsRemove, phoneAppsReset, type PhoneAppRow } from "./client";

export function PhoneAppsPanel() {
  const [apps, setApps] = useState<PhoneAppRow[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const run = async (work: () => Promise<PhoneAppRow[] | null>) => {
    setBusy(true);
    setError(null);
    try {
      const next = await work();
      if (next) setApps(next);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  useEffect(() => {
    void run(phoneAppsList);
  }, []);

  const disabled = busy || apps === null;
  return (
    <section className="phones-section" aria-label="Apps your phone can control">
      <div className="phones-header">
        <div className="min-w-0">
          <h4 className="phones-title">Apps your phone can control</h4>
          <p className="phones-text">Orvex’s Computer screen can open, close, minimize, maximize and restart these.</p>
        </div>
        <div className="phones-actions">
          <button type="button" className="phones-button" title="Back to Orvex, Claude, ChatGPT and Antigravity" disabled={disabled} onClick={() => void run(phoneAppsReset)}>
            Reset
          </button>
          <button
            type="button"
            className="phones-button"
            disabled={disabled}
            onClick={() =>
              void run(async () => {
                const path = await chooseProgram();
                return path ? phoneAppsAdd(path) : null;
              })
            }
          >
            Add app…
          </button>
        </div>
      </div>
      {apps === null && !error && <LoadingApps />}
      {apps !== null && apps.length === 0 && <p className="phones-text">No apps. Add a program, or Reset to the usual ones.</p>}
      {apps !== null && apps.length > 0 && (
        <ul className="phones-list">
          {apps.map((app) => (
            <AppRow
              key={app.id}
              icon={<AppWindow size={16} aria-hidden />}
              name={app.name}
              detail={app.detail}
              detailTitle={app.detail}
              removeTitle="Remove from the phone"
              disabled={busy}
              onRemove={() => void run(() => phoneAppsRemove(app.id))}
            />
          ))}
        </ul>
      )}
      <ErrorLine error={error} />
    </section>
  );
}
