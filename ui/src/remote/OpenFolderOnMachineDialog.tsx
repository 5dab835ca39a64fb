// "Open folder on a machine": choose a connected machine, browse its folders
// and open one as a project of this window.

import { useEffect, useRef, useState } from "react";
import "./remote.css";
import { Dialog } from "../files";
import { Select, SecondaryButton } from "../settings";
import { browseMachineFolder, openMachineFolder, shownError, type BrowseReply } from "./browse";
import { useRemoteMachines } from "./hooks";
import type { RemoteMachine } from "./machines";

export const OPEN_CONNECTIONS_EVENT = "orvex:open-connections";

/** Whether a machine is one a search names: by its name, SSH target or address, in any case. */
export function machineMatches(machine: RemoteMachine, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [machine.name, machine.ssh?.target ?? "", machine.endpoint].some((field) => field.toLowerCase().includes(q));
}

export function OpenFolderOnMachineDialog({ onClose, onOpened }: { onClose(): void; onOpened(key: string): void }) {
  const { machines, loaded } = useRemoteMachines(true);
  const [machineId, setMachineId] = useState<string | null>(null);
  const [machineQuery, setMachineQuery] = useState("");
  const [listing, setListing] = useState<BrowseReply | null>(null);
  const [path, setPath] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [opening, setOpening] = useState(false);
  const sequence = useRef(0);
  const open = useRef(true);
  useEffect(() => () => void (open.current = false), []);

  const machine = machines.find((m) => m.id === machineId) ?? machines[0] ?? null;

  const browse = (id: string, folder?: string) => {
    const n = ++sequence.current;
    setError(null);
    browseMachineFolder(id, folder).then(
      (reply) => {
        if (!open.current || n !== sequence.current) return;
        setListing(reply);
        setPath(reply.path);
      },
      (e) => open.current && n === sequence.current && setError(shownError(e)),
    );
  };

  useEffect(() => {
    if (!machine) return;
    setListing(null);
    browse(machine.id);
    // The list is read again only when the chosen machine changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [machine?.id]);

  const submit = () => {
    const cwd = path.trim();
    if (!machine || !cwd || opening) return;
    const n = ++sequence.current;
    setOpening(true);
    setError(null);
    openMachineFolder(machine, cwd).then(
      (record) => {
        if (!open.current || n !== sequence.current) return;
        setOpening(false);
        onOpened(record.key);
      },
      (e) => {
        if (!open.current || n !== sequence.current) return;
        setOpening(false);
        setError(shownError(e));
      },
    );
  };

  return (
    <Dialog title="Open folder on a machine" onClose={onClose}>
      <div className="remote-open" data-open-remote-folder>
        <p className="remote-open-note-text">Sessions in this project run on that machine, using its checkout and its Codex or Claude Code sign-in. They keep running when you close Orvex here.</p>
        {!loaded ? null : !machine ? (
          <>
            <p className="remote-open-empty">No machines are connected yet. Add one in Settings, then open a folder on it here.</p>
            <div className="remote-open-actions">
              <SecondaryButton onClick={onClose}>Cancel</SecondaryButton>
              <button
                type="button"
                className="settings-button"
                onClick={() => {
                  onClose();
                  window.dispatchEvent(new CustomEvent(OPEN_CONNECTIONS_EVENT));
                }}
              >
                Add a machine
              </button>
            </div>
          </>
        ) : (
          <>
            {machines.length > 1 ? (
              <div className="remote-open-machines">
                <input
                  className="settings-input"
                  type="search"
                  aria-label="Search machines"
                  placeholder="Search by name, SSH target or address"
                  value={machineQuery}
                  onChange={(e) => setMachineQuery(e.target.value)}
                />
                <Select
                  label="Machine"
                  value={machine.id}
                  // The chosen machine stays listed whatever the search.
                  options={machines.filter((m) => m.id === machine.id || machineMatches(m, machineQuery)).map((m) => ({ value: m.id, label: m.name, description: m.ssh?.target ?? m.endpoint }))}
                  onChange={(id) => setMachineId(id)}
                />
              </div>
            ) : (
              <p className="remote-open-machine">On {machine.name}</p>
            )}
            <label className="remote-open-path">
              <span>Folder path on the machine</span>
              <input
                className="settings-input"
                value={path}
                placeholder="/home/me/code/my-app"
                spellCheck={false}
                onChange={(e) => setPath(e.target.value)}
                onKeyDown={(e) => e.key === "Enter" && submit()}
              />
            </label>
            <div className="remote-open-list" role="listbox" aria-label="Folders">
              {!listing ? (
                <p className="remote-open-note">Loading folders…</p>
              ) : (
                <>
                  {listing.parent !== null && (
                    <button type="button" className="remote-open-row" onClick={() => browse(machine.id, listing.parent!)}>
                      ..
                    </button>
                  )}
                  {listing.entries.map((entry) => (
                    <button type="button" key={entry.path} className="remote-open-row" onClick={() => browse(machine.id, entry.path)}>
                      {entry.name}
                    </button>
                  ))}
                  {listing.entries.length === 0 && <p className="remote-open-note">No subfolders</p>}
                </>
              )}
            </div>
            {error && (
              <p className="remote-open-error" role="alert">
                {error}
              </p>
            )}
            <div className="remote-open-actions">
              <SecondaryButton onClick={onClose}>Cancel</SecondaryButton>
              <button type="button" className="settings-button" data-primary disabled={opening || path.trim() === ""} onClick={submit}>
                {opening ? "Opening…" : "Open"}
              </button>
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}
