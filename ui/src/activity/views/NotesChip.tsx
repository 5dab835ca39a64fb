// The notes agent's chip in the view's header and its "AI notes" panel: the
// state from the agent's status, the AI notes switch, today's counts, the
// last agy run with "Copy details", and "Retry now".

import { useRef, useState } from "react";
import { copyText } from "../../attachments";
import { Popover } from "../../lib/popover";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { activityNotesPref } from "../preferences";
import { chipState, canRetry } from "../status";
import { timeOfDay, type NotesAgentStatus } from "../client";

export function NotesChip({ status, onRetry, onOpenSettings }: { status: NotesAgentStatus | null; onRetry(): void; onOpenSettings(): void }) {
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const notesOn = usePreferenceValue(activityNotesPref);
  const chip = chipState(status);
  const today = status?.today ?? { calls: 0, notes: 0, failures: 0 };
  const run = status?.lastRun;
  const copy = () => {
    if (!run) return;
    copyText(run.output).then(
      () => setCopied(true),
      () => console.warn("activity: copy failed"),
    );
  };
  return (
    <>
      <button
        ref={anchor}
        type="button"
        className="activity-chip"
        data-tone={chip.tone}
        data-activity-chip
        aria-label={`AI notes: ${chip.label}. ${chip.hint}`}
        aria-expanded={open}
        title={chip.hint}
        onClick={() => setOpen((v) => !v)}
      >
        <span className="activity-chip-name">agy</span>
        <span className="activity-chip-dot" aria-hidden />
        <span>{chip.label}</span>
      </button>
      {open && (
      <Popover anchor={anchor} align="end" width={300} onDismiss={() => setOpen(false)} className="activity-popover" aria-label="AI notes">
        <div className="activity-notes-panel-body" data-activity-notes-panel>
          <div className="activity-notes-title">AI notes</div>
          <p className="activity-dim">Antigravity CLI writes a short note after each prompt or finished turn.</p>
          <label className="activity-switch">
            <input type="checkbox" role="switch" checked={notesOn} onChange={(e) => activityNotesPref.save(e.currentTarget.checked)} />
            <span>AI notes</span>
          </label>
          <dl className="activity-counts">
            <div><dt>Notes today</dt><dd>{today.notes}</dd></div>
            <div><dt>agy calls today</dt><dd>{today.calls}</dd></div>
            <div><dt>Failed today</dt><dd>{today.failures}</dd></div>
          </dl>
          <div className="activity-notes-run">
            <div className="activity-notes-subtitle">Last agy run</div>
            {run ? (
              <div className="activity-run">
                <span className="activity-run-dot" data-ok={run.ok ? "1" : "0"} aria-label={run.ok ? "ok" : "failed"} />
                <span>{timeOfDay(run.at)}</span>
                <span className="activity-run-summary">{run.summary}</span>
                <button type="button" className="activity-button" title="Copy exit code and the start of agy's output" onClick={copy}>
                  {copied ? "Copied" : "Copy details"}
                </button>
              </div>
            ) : (
              <p className="activity-dim">{notesOn ? "agy has not run since Orvex started." : "Notes are off."}</p>
            )}
            {run && !run.ok && status?.lastError && <p className="activity-error">{status.lastError}</p>}
          </div>
          <div className="activity-notes-actions">
            <button type="button" className="activity-button" onClick={onOpenSettings}>Activity settings</button>
            <button type="button" className="activity-button" disabled={!canRetry(status, notesOn)} onClick={onRetry}>Retry now</button>
          </div>
        </div>
      </Popover>
      )}
    </>
  );
}
