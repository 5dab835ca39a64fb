// "Apps your phone can control": the programs the phone's Computer screen
// may open, close, minimize, maximize and restart.

import { useEffect, useState } from "react";
import { AppWindow, X } from "../lib/icons";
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
      {apps === null && !error && <div className="phones-placeholder" aria-busy="true" aria-label="Loading apps" />}
      {apps !== null && apps.length === 0 && <p className="phones-text">No apps. Add a program, or Reset to the usual ones.</p>}
      {apps !== null && apps.length > 0 && (
        <ul className="phones-list">
          {apps.map((app) => (
            <li key={app.id} className="phones-row">
              <AppWindow size={16} aria-hidden />
              <div className="min-w-0 phones-row-text">
                <div className="phones-name">{app.name}</div>
                <div className="phones-detail" title={app.detail}>
                  {app.detail}
                </div>
              </div>
              <button type="button" className="phones-icon-button" aria-label={`Remove ${app.name}`} title="Remove from the phone" disabled={busy} onClick={() => void run(() => phoneAppsRemove(app.id))}>
                <X size={14} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
      {error && (
        <p className="phones-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
