// The dialog of one cloud task: its record, the provider's page, the cloud
// actions the installed CLI offers and their output, and, for a task that
// started but could not be kept, the retry of its record.
import { useEffect, useState } from "react";
import { openUrl } from "../lib/drag";
import { ModalFrame } from "../lib/modalFrame";
import { errorMessage } from "../harness/errors";
import {
  CLOUD_ACTIONS,
  CLOUD_ACTION_LABELS,
  formatCloudStart,
  probeCloudCapabilities,
  providerLabel,
  runCloudAction,
  saveCloudTask,
  type Capabilities,
  type CloudAction,
  type CloudSession,
} from "./cloudTasks";

export interface CloudTaskDialogProps {
  record: CloudSession;
  unsaved?: string;
  onClose(): void;
  onSaved(record: CloudSession): void;
}

type Probe =
  | { state: "checking" }
  | { state: "failed"; error: string }
  | { state: "ready"; caps: Capabilities };
type Result = { ok: boolean; text: string };

function useCopyLabel(
  label: string,
  done: string,
): [string, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);
  return [
    copied ? done : label,
    (text) =>
      void navigator.clipboard?.writeText(text).then(
        () => setCopied(true),
        () => undefined,
      ),
  ];
}

export function CloudTaskDialog({
  record,
  unsaved,
  onClose,
  onSaved,
}: CloudTaskDialogProps) {
  const name = providerLabel(record.provider);
  const [probe, setProbe] = useState<Probe>({ state: "checking" });
  const [probeRun, setProbeRun] = useState(0);
  const [running, setRunning] = useState<CloudAction | null>(null);
  const [result, setResult] = useState<Result | null>(null);
  const [message, setMessage] = useState("");
  const [confirmApply, setConfirmApply] = useState(false);
  const [pendingSave, setPendingSave] = useState(unsaved);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [linkLabel, copyLink] = useCopyLabel("Copy link", "Link copied");
  const [idLabel, copyId] = useCopyLabel("Copy ID", "ID copied");

  useEffect(() => {
    let current = true;
    setProbe({ state: "checking" });
    probeCloudCapabilities(
      record.provider,
      record.cwd,
      record.providerAccountId,
    ).then(
      (caps) => current && setProbe({ state: "ready", caps }),
      (error) =>
        current && setProbe({ state: "failed", error: errorMessage(error) }),
    );
    return () => {
      current = false;
    };
  }, [
    record.provider,
    record.cwd,
    record.providerAccountId,
    record.id,
    probeRun,
  ]);

  const run = async (action: CloudAction, apply = false) => {
    setRunning(action);
    setConfirmApply(false);
    try {
      const text = await runCloudAction(record, action, {
        message,
        confirmApply: apply,
      });
      setResult({ ok: true, text });
      if (action === "message") setMessage("");
    } catch (error) {
      setResult({ ok: false, text: errorMessage(error) });
    } finally {
      setRunning(null);
    }
  };

  const retrySave = async () => {
    setSaving(true);
    try {
      const saved = await saveCloudTask(record);
      setPendingSave(undefined);
      onSaved(saved);
    } catch (error) {
      setSaveError(errorMessage(error));
    } finally {
      setSaving(false);
    }
  };

  const row = (label: string, value: string) => (
    <div className="contents">
      <dt className="opacity-70">{label}</dt>
      <dd className="min-w-0 break-all">{value}</dd>
    </div>
  );

  return (
    <ModalFrame
      labelledBy="cloud-task-title"
      describedBy="cloud-task-id"
      className="flex w-[600px] max-w-[92vw] flex-col gap-3 overflow-auto rounded-lg bg-[var(--surface,#1e1e1e)] p-4 text-sm shadow-xl"
      style={{ maxHeight: "min(80vh, 720px)" }}
      onClose={onClose}
      dataName="cloud-task-dialog"
    >
      <header>
        <h2 id="cloud-task-title" className="text-base font-semibold">
          {name} cloud task
        </h2>
        <p id="cloud-task-id" className="font-mono text-xs opacity-70">
          {record.id}
        </p>
        <p className="text-xs opacity-70">Runs on {name}'s servers</p>
      </header>
      {pendingSave !== undefined && (
        <div
          role="alert"
          className="flex flex-col gap-1 rounded border border-amber-500/60 p-2"
        >
          <p>
            The cloud task was started, but Orvex could not save its record. It
            will not be started again. Keep this ID, or retry saving.
          </p>
          <p className="text-xs opacity-80">{pendingSave}</p>
          {saveError && <p className="text-xs text-red-400">{saveError}</p>}
          <div>
            <button
              type="button"
              className="rounded border px-2 py-0.5"
              disabled={saving}
              onClick={() => void retrySave()}
            >
              {saving ? "Saving…" : "Retry saving"}
            </button>
          </div>
        </div>
      )}
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
        {row("Provider", `${name} cloud task`)}
        {row("Task ID", record.id)}
        {row("Project", record.cwd)}
        {record.environmentId && row("Environment", record.environmentId)}
        {record.branch && row("Branch", record.branch)}
        {row("Started", formatCloudStart(record.createdAt))}
      </dl>
      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          className="rounded border px-2 py-0.5"
          onClick={() => void openUrl(record.url)}
        >
          Open in browser
        </button>
        <button
          type="button"
          className="rounded border px-2 py-0.5"
          onClick={() => copyLink(record.url)}
        >
          {linkLabel}
        </button>
        <button
          type="button"
          className="rounded border px-2 py-0.5"
          onClick={() => copyId(record.id)}
        >
          {idLabel}
        </button>
      </div>
      <p className="text-xs opacity-70">
        Orvex keeps this record and runs only the actions the installed {name}{" "}
        CLI supports. It does not show a live transcript of the cloud task;
        continue the conversation in {name}.
      </p>
      <section aria-label="Actions" className="flex flex-col gap-2">
        <h3 className="font-medium">Actions</h3>
        {probe.state === "checking" && (
          <p className="text-xs opacity-70">
            Checking what this {name} CLI supports…
          </p>
        )}
        {probe.state === "failed" && (
          <p className="text-xs">
            Could not check {name} CLI support. {probe.error}{" "}
            <button
              type="button"
              className="underline"
              onClick={() => setProbeRun((n) => n + 1)}
            >
              Check again
            </button>
          </p>
        )}
        {probe.state === "ready" &&
          CLOUD_ACTIONS[record.provider].map((action) => {
            const cap = probe.caps[action];
            const disabled =
              !cap.available ||
              running !== null ||
              (action === "message" && !message.trim());
            return (
              <div key={action} className="flex flex-col gap-1">
                {action === "message" && (
                  <textarea
                    aria-label={`Follow-up message for ${name}`}
                    placeholder="Message to send to this cloud task"
                    rows={2}
                    className="rounded border bg-transparent p-1"
                    value={message}
                    onChange={(e) => setMessage(e.target.value)}
                  />
                )}
                <div className="flex items-center gap-2">
                  <button
                    type="button"
                    className="rounded border px-2 py-0.5 disabled:opacity-50"
                    disabled={disabled}
                    onClick={() =>
                      action === "apply"
                        ? setConfirmApply(true)
                        : void run(action)
                    }
                  >
                    {running === action
                      ? "Running…"
                      : CLOUD_ACTION_LABELS[action]}
                  </button>
                  {!cap.available && (
                    <span className="text-xs opacity-70">
                      {cap.reason || "This action is not available."}
                    </span>
                  )}
                </div>
              </div>
            );
          })}
        {confirmApply && (
          <div
            role="alertdialog"
            className="flex flex-col gap-1 rounded border p-2"
          >
            <p>
              Apply this task's changes to {record.cwd}? Your checkout must be
              clean; Orvex will not stash, reset or commit anything for you.
            </p>
            <div className="flex gap-2">
              <button
                type="button"
                className="rounded border px-2 py-0.5"
                onClick={() => void run("apply", true)}
              >
                Apply to checkout
              </button>
              <button
                type="button"
                className="rounded border px-2 py-0.5"
                onClick={() => setConfirmApply(false)}
              >
                Cancel
              </button>
            </div>
          </div>
        )}
        {result && (
          <div className="flex flex-col gap-1">
            <h4 className="text-xs font-medium">
              {result.ok ? "Output from the CLI" : "The CLI reported an error"}
            </h4>
            <pre
              className="max-h-48 overflow-auto whitespace-pre-wrap rounded bg-black/30 p-2 text-xs"
              data-cloud-output
            >
              {result.text || "(no output)"}
            </pre>
          </div>
        )}
      </section>
    </ModalFrame>
  );
}
