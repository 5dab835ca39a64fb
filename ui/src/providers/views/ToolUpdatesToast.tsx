// The main window's toast of agent tool updates, shown by the first window
// of the program run only.

import { useEffect, useState } from "react";
import { harnessLabel } from "../../harness/types";
import { X } from "../../lib/icons";
import { applyToolUpdate, findToolUpdates, type ToolUpdate, type ToolUpdateState } from "../toolUpdates";
import "../providers.css";

export function ToolUpdatesToast() {
  const [updates, setUpdates] = useState<ToolUpdate[]>([]);
  const [states, setStates] = useState<Record<string, ToolUpdateState>>({});
  useEffect(() => {
    let live = true;
    void findToolUpdates().then((found) => live && setUpdates(found), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  if (!updates.length) return null;
  const stateOf = (h: string): ToolUpdateState => states[h] ?? { state: "idle" };
  const updating = updates.some((u) => stateOf(u.harness).state === "updating");
  const pending = updates.filter((u) => ["idle", "failed"].includes(stateOf(u.harness).state));
  const anyUpdated = updates.some((u) => stateOf(u.harness).state === "updated");
  const update = async (u: ToolUpdate) => {
    setStates((s) => ({ ...s, [u.harness]: { state: "updating" } }));
    const next = await applyToolUpdate(u);
    setStates((s) => ({ ...s, [u.harness]: next }));
  };
  return (
    <div className="providers-toasts" data-tool-updates>
      <div className="providers-toast" role="status">
        <div className="providers-toast-head">
          <strong>{updates.length === 1 ? "Harness update available" : "Harness updates available"}</strong>
          <span className="providers-spacer" />
          {pending.length > 1 && (
            <button type="button" className="settings-button" disabled={updating} onClick={() => void Promise.all(pending.map(update))}>
              Update all
            </button>
          )}
          <button type="button" className="providers-toast-close" aria-label="Dismiss" disabled={updating} onClick={() => setUpdates([])}>
            <X size={12} />
          </button>
        </div>
        {updates.map((u) => {
          const s = stateOf(u.harness);
          return (
            <div key={u.harness} className="providers-update-row" data-tool-update={u.harness} data-state={s.state}>
              <span className="providers-update-name">{harnessLabel(u.harness)}</span>
              <span className="providers-muted">
                {u.installed} → {u.latest}
              </span>
              <span className="providers-spacer" />
              {s.state === "updated" ? (
                <span className="providers-muted">Updated to {s.version}</span>
              ) : (
                <button type="button" className="settings-button" disabled={s.state === "updating"} onClick={() => void update(u)}>
                  {s.state === "updating" ? "Updating" : s.state === "failed" ? "Retry" : "Update"}
                </button>
              )}
              {s.state === "failed" && (
                <span className="providers-popover-error providers-update-error" role="alert">
                  {s.error}
                </span>
              )}
            </div>
          );
        })}
        <p className="providers-muted providers-update-foot">{anyUpdated ? "Model picker refreshed with the new version’s models." : "New models often need the latest version."}</p>
      </div>
    </div>
  );
}
