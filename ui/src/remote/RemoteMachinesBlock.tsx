// "Your machines" on the Connections settings page: the connected machines
// with their status, reconnect, host update and removal; the set-up over SSH
// with ssh's own questions; and connecting by host URL and device token.

import { useEffect, useRef, useState } from "react";
import { SecondaryButton, SectionCard } from "../settings";
import { addMachine, MACHINES_CHANGED, removeMachine, type RemoteMachine } from "./machines";
import { useRemoteMachines } from "./hooks";
import {
  answerSshPrompt,
  beginSshSetup,
  cancelSshJob,
  checkMachine,
  connectedText,
  DEFAULT_HOST_URL,
  followSshJob,
  jobIdOf,
  reconnectMachine,
  removedText,
  revokeFailedText,
  revokeThisDesktop,
  STATUS_CHECK_MS,
  validPort,
  type SshJobStatus,
} from "./machinesSettings";
import "./remote.css";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function RemoteMachinesBlock() {
  const { machines } = useRemoteMachines(true);
  const [formOpen, setFormOpen] = useState(false);
  const [address, setAddress] = useState("");
  const [name, setName] = useState("");
  const [port, setPort] = useState("");
  const [jobId, setJobId] = useState<string | null>(null);
  const [status, setStatus] = useState<SshJobStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [answer, setAnswer] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [texts, setTexts] = useState<Record<string, string>>({});
  const [updateNeeded, setUpdateNeeded] = useState<Record<string, boolean>>({});
  const [confirmRemove, setConfirmRemove] = useState<string | null>(null);
  const [removing, setRemoving] = useState(false);
  const [hostUrl, setHostUrl] = useState(DEFAULT_HOST_URL);
  const [token, setToken] = useState("");
  const shown = useRef(true);
  const ownJob = useRef<string | null>(null);
  const starting = useRef(false);
  const upgrading = useRef<string | null>(null);

  // Leaving the view cancels the job it started.
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
      if (ownJob.current) void cancelSshJob(ownJob.current);
    };
  }, []);

  // The status line of every machine, read again 10 s after each check.
  useEffect(() => {
    if (busy || machines.length === 0) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const check = async () => {
      const results = await Promise.all(machines.map(async (m) => [m.id, await checkMachine(m)] as const));
      if (!live) return;
      setTexts((t) => ({ ...t, ...Object.fromEntries(results.map(([id, c]) => [id, c.text])) }));
      setUpdateNeeded((u) => {
        const next = { ...u };
        for (const [id, c] of results) if (c.updateNeeded !== undefined) next[id] = c.updateNeeded;
        return next;
      });
      timer = setTimeout(() => void check(), STATUS_CHECK_MS);
    };
    void check();
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
  }, [machines, busy]);

  // Following the job in hand.
  useEffect(() => {
    if (!jobId) return;
    return followSshJob(jobId, {
      status(s) {
        setStatus(s);
        if (!s.done) return;
        ownJob.current = null;
        starting.current = false;
        setBusy(false);
        setJobId(null);
        setAnswer("");
        if (s.error) {
          setError(s.error);
        } else if (s.machine) {
          setFormOpen(false);
          setAddress("");
          setName("");
          setPort("");
          setSuccess(connectedText(s.machine.name, upgrading.current === s.machine.id));
          upgrading.current = null;
          setTexts((t) => ({ ...t, [s.machine!.id]: "Connected" }));
          window.dispatchEvent(new CustomEvent(MACHINES_CHANGED));
        }
      },
      failed(message) {
        ownJob.current = null;
        starting.current = false;
        setError(message);
        setBusy(false);
        setJobId(null);
      },
    });
  }, [jobId]);

  const promptId = status?.prompt?.id ?? null;
  useEffect(() => {
    setAnswer("");
    setSubmitting(false);
  }, [promptId]);

  async function start(run: () => Promise<unknown>, upgradeOf: string | null) {
    if (starting.current) return;
    starting.current = true;
    setBusy(true);
    setError(null);
    setSuccess(null);
    setStatus(null);
    upgrading.current = upgradeOf;
    try {
      const id = jobIdOf(await run());
      if (!shown.current) {
        void cancelSshJob(id);
        return;
      }
      ownJob.current = id;
      setJobId(id);
    } catch (e) {
      starting.current = false;
      if (!shown.current) return;
      setError(messageOf(e));
      setBusy(false);
    }
  }

  async function send(text: string) {
    if (!jobId || !status?.prompt || submitting) return;
    setSubmitting(true);
    setError(null);
    try {
      await answerSshPrompt(jobId, status.prompt.id, text);
      setAnswer("");
    } catch (e) {
      setError(messageOf(e));
      setSubmitting(false);
    }
  }

  async function remove(machine: RemoteMachine, revoke: boolean) {
    setError(null);
    setSuccess(null);
    setRemoving(true);
    try {
      if (revoke) {
        try {
          await revokeThisDesktop(machine.id);
        } catch (e) {
          setError(revokeFailedText(machine.name, messageOf(e)));
          return;
        }
      }
      await removeMachine(machine.id);
      setConfirmRemove(null);
      setSuccess(removedText(machine.name, revoke));
    } catch (e) {
      setError(messageOf(e));
    } finally {
      if (shown.current) setRemoving(false);
    }
  }

  async function connectByUrl() {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const machine = await addMachine("", hostUrl, token);
      setToken("");
      setSuccess(`${machine.name} is connected.`);
    } catch (e) {
      setError(messageOf(e));
    } finally {
      setBusy(false);
    }
  }

  const prompt = status?.prompt ?? null;
  return (
    <SectionCard id="remote-machines" title="Your machines">
      <div className="remote-machines" data-remote-machines>
        {machines.length === 0 && <p className="remote-machines-note">No machines are connected yet.</p>}
        {machines.map((m) => (
          <div key={m.id} className="remote-machine-row" data-remote-machine={m.id}>
            <div className="remote-machine-main">
              <span className="remote-machine-name">{m.name}</span>
              <span className="remote-machine-status">{texts[m.id] ?? "Checking…"}</span>
              <span className="remote-machine-target">{m.ssh?.target ?? m.endpoint}</span>
            </div>
            <div className="remote-machine-actions">
              {m.ssh && (
                <SecondaryButton disabled={busy} onClick={() => void start(() => reconnectMachine(m.id, false), null)}>
                  Reconnect
                </SecondaryButton>
              )}
              {m.ssh && updateNeeded[m.id] && (
                <SecondaryButton disabled={busy} onClick={() => void start(() => reconnectMachine(m.id, true), m.id)}>
                  Update Host
                </SecondaryButton>
              )}
              <SecondaryButton danger disabled={busy || removing} onClick={() => (setError(null), setConfirmRemove(m.id))}>
                Remove
              </SecondaryButton>
            </div>
            {confirmRemove === m.id && (
              <div className="remote-machine-confirm">
                <SecondaryButton danger disabled={removing} onClick={() => void remove(m, true)}>
                  Revoke access and remove
                </SecondaryButton>
                <SecondaryButton disabled={removing} onClick={() => void remove(m, false)}>
                  Remove from this desktop only
                </SecondaryButton>
                <SecondaryButton disabled={removing} onClick={() => setConfirmRemove(null)}>
                  Cancel
                </SecondaryButton>
              </div>
            )}
          </div>
        ))}

        {!formOpen ? (
          <div className="remote-machines-actions">
            <button type="button" className="settings-button" disabled={busy} onClick={() => setFormOpen(true)}>
              Connect through SSH
            </button>
          </div>
        ) : (
          <form
            className="remote-machines-form"
            onSubmit={(e) => {
              e.preventDefault();
              if (address.trim() && validPort(port)) void start(() => beginSshSetup(address, name, port), null);
            }}
          >
            <input className="settings-input" aria-label="SSH address" placeholder="me@my-server" value={address} onChange={(e) => setAddress(e.target.value)} disabled={busy} />
            <input className="settings-input" aria-label="Name" placeholder="Name (optional)" value={name} onChange={(e) => setName(e.target.value)} disabled={busy} />
            <input className="settings-input" aria-label="Port" placeholder="22" inputMode="numeric" value={port} onChange={(e) => setPort(e.target.value)} disabled={busy} />
            <button type="submit" className="settings-button" disabled={busy || address.trim() === "" || !validPort(port)}>
              Connect
            </button>
            {jobId ? (
              <SecondaryButton onClick={() => void cancelSshJob(jobId)}>Cancel connection</SecondaryButton>
            ) : (
              <SecondaryButton disabled={busy} onClick={() => setFormOpen(false)}>
                Cancel
              </SecondaryButton>
            )}
          </form>
        )}

        {status && !status.done && (
          <div className="remote-machines-progress" data-ssh-progress>
            <p>{status.message}</p>
            {prompt && (
              <div className="remote-machines-prompt" data-ssh-prompt={prompt.confirm ? "confirm" : "secret"}>
                <pre className="remote-machines-question">{prompt.message}</pre>
                {prompt.confirm ? (
                  <div className="remote-machines-actions">
                    <button type="button" className="settings-button" disabled={submitting} onClick={() => void send("yes")}>
                      Trust host and continue
                    </button>
                    <SecondaryButton disabled={submitting} onClick={() => void send("no")}>
                      Reject
                    </SecondaryButton>
                  </div>
                ) : (
                  <form
                    className="remote-machines-actions"
                    onSubmit={(e) => {
                      e.preventDefault();
                      void send(answer);
                    }}
                  >
                    <input className="settings-input" type="password" aria-label="SSH password or passphrase" placeholder="SSH password or passphrase" value={answer} onChange={(e) => setAnswer(e.target.value)} disabled={submitting} autoFocus />
                    <button type="submit" className="settings-button" disabled={submitting}>
                      Continue
                    </button>
                  </form>
                )}
              </div>
            )}
          </div>
        )}

        {error && (
          <p className="remote-machines-error" role="alert">
            {error}
          </p>
        )}
        {success && <p className="remote-machines-success">{success}</p>}

        <details className="remote-machines-url">
          <summary>Connect by host URL</summary>
          <form
            className="remote-machines-form"
            onSubmit={(e) => {
              e.preventDefault();
              void connectByUrl();
            }}
          >
            <input className="settings-input" aria-label="Host URL" value={hostUrl} onChange={(e) => setHostUrl(e.target.value)} disabled={busy} />
            <input className="settings-input" type="password" aria-label="Device token" placeholder="Device token" value={token} onChange={(e) => setToken(e.target.value)} disabled={busy} />
            <button type="submit" className="settings-button" disabled={busy || hostUrl.trim() === "" || token.trim() === ""}>
              Connect
            </button>
          </form>
        </details>
      </div>
    </SectionCard>
  );
}
