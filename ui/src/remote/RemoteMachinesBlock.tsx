// "Your machines" on the Connections settings page: the connected machines
// with their status, reconnect, host update and removal; the set-up over SSH
// with ssh's own questions; and connecting by host URL and device token.

import { useEffect, useRef, useState } from "react";
import { Computer, Loader, Plus, Trash2 } from "../lib/icons";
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
  machineReach,
  reconnectMachine,
  removedText,
  requestSshCancel,
  revokeFailedText,
  revokeThisDesktop,
  STATUS_CHECK_MS,
  validPort,
  type SshJobStatus,
} from "./machinesSettings";
import "./remote.css";

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function RemoteMachinesBlock() {
  const { machines, loaded } = useRemoteMachines(true);
  const [formOpen, setFormOpen] = useState(false);
  const [address, setAddress] = useState("");
  const [name, setName] = useState("");
  const [port, setPort] = useState("");
  // A number field reads as empty while it holds something that is no number.
  const [portUnreadable, setPortUnreadable] = useState(false);
  const [jobId, setJobId] = useState<string | null>(null);
  const [status, setStatus] = useState<SshJobStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [answer, setAnswer] = useState("");
  const [cancelError, setCancelError] = useState<string | null>(null);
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
  const progress = useRef<HTMLDivElement | null>(null);
  const secret = useRef<HTMLInputElement | null>(null);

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
          setPortUnreadable(false);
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
    if (promptId) progress.current?.scrollIntoView({ block: "nearest", behavior: "smooth" });
  }, [promptId]);
  // The field of each new question takes focus once it can (it mounts while
  // the previous answer is still marked as being sent).
  useEffect(() => {
    if (promptId && !submitting) secret.current?.focus();
  }, [promptId, submitting]);

  async function start(run: () => Promise<unknown>, upgradeOf: string | null) {
    if (starting.current) return;
    starting.current = true;
    setBusy(true);
    setError(null);
    setSuccess(null);
    setStatus(null);
    setCancelError(null);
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


  async function cancelConnection(id: string) {
    setCancelError(null);
    try {
      await requestSshCancel(id);
    } catch (e) {
      if (shown.current) setCancelError(messageOf(e));
    }
  }

  const prompt = status?.prompt ?? null;
  const portOk = !portUnreadable && validPort(port);
  const canConnect = !busy && address.trim() !== "" && portOk;
  return (
    <SectionCard
      id="remote-machines"
      title="Your machines"
      description="Run agents on another computer and return to them from your laptop. The host keeps working when you close Orvex here."
      action={
        !formOpen && (
          <button
            type="button"
            className="settings-button"
            disabled={busy}
            onClick={() => {
              setFormOpen(true);
              setError(null);
              setSuccess(null);
            }}
          >
            <Plus size={14} />
            Add machine
          </button>
        )
      }
    >
      <div className="remote-machines" data-remote-machines>
        {machines.map((m) => (
          <div key={m.id} className="remote-machine-row" data-remote-machine={m.id}>
            <Computer size={18} className="remote-machine-icon" aria-hidden />
            <div className="remote-machine-main">
              <span className="remote-machine-name">{m.name}</span>
              <span className="remote-machine-target">{machineReach(m)}</span>
              <span className="remote-machine-status">{texts[m.id] ?? "Checking connection…"}</span>
              {m.ssh && updateNeeded[m.id] && <span className="remote-machine-note">Updating restarts the host and interrupts active agent turns.</span>}
            </div>
            <div className="remote-machine-actions">
              {m.ssh && updateNeeded[m.id] && (
                <SecondaryButton
                  disabled={busy}
                  title="Downloads the matching host package and restarts the host; active agent turns will be interrupted"
                  onClick={() => void start(() => reconnectMachine(m.id, true), m.id)}
                >
                  Update Host
                </SecondaryButton>
              )}
              {m.ssh && (
                <SecondaryButton disabled={busy} onClick={() => void start(() => reconnectMachine(m.id, false), null)}>
                  Reconnect
                </SecondaryButton>
              )}
              <button
                type="button"
                className="settings-button remote-machine-remove"
                data-danger
                aria-label={`Remove ${m.name}`}
                title="Remove connection…"
                disabled={busy || removing}
                onClick={() => (setError(null), setConfirmRemove(m.id))}
              >
                <Trash2 size={14} />
              </button>
            </div>
            {confirmRemove === m.id && (
              <div className="remote-machine-confirm" role="group" aria-label={`Confirm removing ${m.name}`}>
                <p className="remote-machine-confirm-title">Remove {m.name} from this desktop?</p>
                <p>This closes this desktop’s connection to the machine. It does not stop the host, and its sessions keep running and stay on that machine. You can add it again later.</p>
                <p>Removing alone leaves this desktop’s credential valid on the host. Revoke access to invalidate it first; the machine must be reachable.</p>
                <p>
                  To stop the host and turn off its background service, run <code>~/.orvex-host/bin/orvex-host service uninstall</code> on that machine (<code>{"%USERPROFILE%\\.orvex-host\\bin\\orvex-host.cmd service uninstall"}</code> on Windows). Its sessions and history are kept.
                </p>
                <div className="remote-machines-actions">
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
              </div>
            )}
          </div>
        ))}

        {loaded && machines.length === 0 && !formOpen && <p className="remote-machines-note">Add your always-on Windows, Mac, or Linux machine to get started.</p>}

        {formOpen && (
          <form
            className="remote-machines-form"
            data-ssh-form
            onSubmit={(e) => {
              e.preventDefault();
              if (canConnect) void start(() => beginSshSetup(address, name, port), null);
            }}
          >
            <div className="remote-machines-form-title">
              <span>Connect through SSH</span>
              <span className="remote-machines-badge">SSH</span>
            </div>
            <label className="remote-machines-field">
              <span>SSH address</span>
              <input
                className="settings-input"
                aria-label="SSH address"
                required
                autoFocus
                autoComplete="off"
                autoCapitalize="off"
                autoCorrect="off"
                spellCheck={false}
                placeholder="user@my-mac-mini or an SSH alias"
                value={address}
                onChange={(e) => setAddress(e.target.value)}
                disabled={busy}
              />
            </label>
            <label className="remote-machines-field">
              <span>Name</span>
              <input className="settings-input" aria-label="Name" placeholder="Optional, e.g. Home Mac mini" value={name} onChange={(e) => setName(e.target.value)} disabled={busy} />
            </label>
            <details className="remote-machines-advanced">
              <summary>Advanced</summary>
              <label className="remote-machines-field">
                <span>SSH port</span>
                <input
                  className="settings-input"
                  aria-label="SSH port"
                  type="number"
                  min={1}
                  max={65535}
                  placeholder="From SSH config"
                  value={port}
                  onChange={(e) => {
                    setPort(e.target.value);
                    setPortUnreadable(e.target.validity.badInput);
                  }}
                  disabled={busy}
                />
              </label>
            </details>
            <p className="remote-machines-note">
              Orvex installs and starts its background host, then connects securely. Your SSH keys and config are used automatically. Enable SSH on the host and sign in to Codex or Claude Code there. On Windows and Mac, keep the host’s desktop account signed in and the machine awake. Locking the desktop is fine.
            </p>
            <p className="remote-machines-note">
              On Linux, setup installs a systemd user service and turns on lingering for your account (<code>loginctl enable-linger</code>), so the host and your other user services keep running after you log out. Without systemd, as in many containers and microVMs, the host runs as a background process instead and is started again when you reconnect. The host keeps running until you stop it on that machine; removing it here only disconnects this desktop.
            </p>
            <div className="remote-machines-actions">
              <SecondaryButton disabled={busy} onClick={() => setFormOpen(false)}>
                Cancel
              </SecondaryButton>
              <button type="submit" className="settings-button" data-primary disabled={!canConnect}>
                {busy ? "Connecting…" : "Connect"}
              </button>
            </div>
          </form>
        )}

        {busy && (jobId !== null || starting.current) && (
          <div className="remote-machines-progress" data-ssh-progress ref={progress}>
            <p role="status" aria-live="polite" className="remote-machines-progress-line">
              <Loader size={14} className="animate-spin" aria-hidden />
              <span>{status && !status.done ? status.message : "Starting connection…"}</span>
            </p>
            {prompt && !status?.done && (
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
                    <input
                      key={prompt.id}
                      ref={secret}
                      className="settings-input"
                      type="password"
                      aria-label="SSH password or passphrase"
                      placeholder="SSH password or passphrase"
                      value={answer}
                      onChange={(e) => setAnswer(e.target.value)}
                      disabled={submitting}
                    />
                    <button type="submit" className="settings-button" disabled={submitting}>
                      Continue
                    </button>
                  </form>
                )}
              </div>
            )}
            {jobId && (
              <button type="button" className="remote-machines-link" onClick={() => void cancelConnection(jobId)}>
                Cancel connection
              </button>
            )}
            {cancelError && (
              <p className="remote-machines-error" role="alert">
                {cancelError}
              </p>
            )}
          </div>
        )}

        {error && (
          <p className="remote-machines-error" role="alert">
            {error}
          </p>
        )}
        {success && (
          <p className="remote-machines-success" role="status">
            {success}
          </p>
        )}

        <details className="remote-machines-url">
          <summary>Connect to an existing host by URL</summary>
          <form
            className="remote-machines-form"
            onSubmit={(e) => {
              e.preventDefault();
              void connectByUrl();
            }}
          >
            <label className="remote-machines-field">
              <span>Host URL</span>
              <input className="settings-input" aria-label="Host URL" required value={hostUrl} onChange={(e) => setHostUrl(e.target.value)} disabled={busy} />
            </label>
            <label className="remote-machines-field">
              <span>Device token</span>
              <input className="settings-input" aria-label="Device token" type="password" required autoComplete="off" value={token} onChange={(e) => setToken(e.target.value)} disabled={busy} />
            </label>
            <div className="remote-machines-actions">
              <button type="submit" className="settings-button" disabled={busy || hostUrl.trim() === "" || token.trim() === ""}>
                Connect by URL
              </button>
            </div>
          </form>
        </details>
      </div>
    </SectionCard>
  );
}
