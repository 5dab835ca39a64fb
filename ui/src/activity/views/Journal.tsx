// The right column: the day's log of notes, prompts and finished turns with
// the notes agent's alert above it, or the period's AI summary and its notes
// by day.

import { MarkdownView } from "../../chat";
import { timeOfDay, type ActivityList, type ActivityNote, type NotesAgentStatus } from "../client";
import { durationText, folderName, logEntries, noteBodyLines, notesByDay, plural } from "../model";
import { noNotesWarning } from "../status";
import type { SummaryState } from "../viewState";

function NoteBody({ note }: { note: ActivityNote }) {
  return (
    <ul className="activity-note-lines">
      {noteBodyLines(note.body).map((line, i) => (
        <li key={i} data-bullet={line.bullet ? "1" : undefined}>
          {line.text}
        </li>
      ))}
    </ul>
  );
}

function AgentAlert({ status, onRetry }: { status: NotesAgentStatus | null; onRetry(): void }) {
  if (!status) return null;
  if (status.phase === "paused" || status.phase === "backoff") {
    return (
      <div className="activity-alert" role="status" data-activity-alert>
        <strong>{status.phase === "paused" ? "AI notes are paused" : "AI notes will retry shortly"}</strong>
        {status.lastError && <p>{status.lastError}</p>}
        <p className="activity-dim">Prompts are still being logged; notes catch up once agy works.</p>
        <button type="button" className="activity-button" onClick={onRetry}>Retry now</button>
      </div>
    );
  }
  if (!noNotesWarning(status)) return null;
  const calls = status.today?.calls ?? 0;
  return (
    <div className="activity-alert" role="status" data-activity-alert>
      <strong>{`agy ran ${calls} ${calls === 1 ? "time" : "times"} today but wrote no notes`}</strong>
      <p className="activity-dim">{`${status.lastRun?.summary || "No output was recorded."} Open the agy menu at the top and use Copy details to see what it returned.`}</p>
      <button type="button" className="activity-button" onClick={onRetry}>Try again</button>
    </div>
  );
}

export function DayLog({ list, filter, status, onFilter, onRetry, onOpenSession }: {
  list: ActivityList;
  filter: "all" | "notes";
  status: NotesAgentStatus | null;
  onFilter(filter: "all" | "notes"): void;
  onRetry(): void;
  onOpenSession(id: string): void;
}) {
  const all = logEntries(list);
  const entries = filter === "notes" ? all.filter((e) => e.type === "note") : all;
  return (
    <section className="activity-log" data-activity-log>
      <div className="activity-column-head">
        <h3 className="activity-column-title">Log</h3>
        <span className="activity-dim">Newest first</span>
        <div className="activity-segmented" role="radiogroup" aria-label="Show in the log">
          <button type="button" role="radio" aria-checked={filter === "all"} onClick={() => onFilter("all")}>All</button>
          <button type="button" role="radio" aria-checked={filter === "notes"} onClick={() => onFilter("notes")}>{`Notes ${list.notes.length}`}</button>
        </div>
      </div>
      <AgentAlert status={status} onRetry={onRetry} />
      {entries.length === 0 ? (
        <p className="activity-dim activity-empty">{filter === "notes" && all.length > 0 ? "No agy notes on this day yet." : "Nothing yet. Send a prompt in any session and it lands here."}</p>
      ) : (
        <ol className="activity-entries">
          {entries.map((entry) =>
            entry.type === "note" ? (
              <li key={entry.key} className="activity-entry" data-entry="note">
                <div className="activity-entry-head">
                  <span className="activity-entry-time">{timeOfDay(entry.ts)}</span>
                  <strong>Note</strong>
                  <span className="activity-dim">· agy</span>
                  {entry.note.kind === "hourly" && <span className="activity-tag">Hourly</span>}
                </div>
                <NoteBody note={entry.note} />
              </li>
            ) : (
              <li key={entry.key} className="activity-entry" data-entry={entry.event.kind}>
                <button
                  type="button"
                  className="activity-entry-button"
                  aria-label={`Open session: ${entry.event.title || folderName(entry.event.cwd)}`}
                  onClick={() => onOpenSession(entry.event.sessionId)}
                >
                  <div className="activity-entry-head">
                    <span className="activity-entry-time">{timeOfDay(entry.ts)}</span>
                    <strong>{folderName(entry.event.cwd)}</strong>
                    {entry.event.branch && <span className="activity-tag">{entry.event.branch}</span>}
                    <span className="activity-dim">·</span>
                    <span className="activity-dim">{entry.event.harness}</span>
                    {entry.event.kind === "turn" && <span className="activity-dim">{durationText(entry.event.durationMs ?? 0)}</span>}
                  </div>
                  <p className="activity-entry-text">
                    {entry.event.kind === "turn" ? (entry.event.text ? `Finished: ${entry.event.text}` : "Turn finished") : entry.event.text}
                  </p>
                </button>
              </li>
            ),
          )}
        </ol>
      )}
    </section>
  );
}

export const NOTES_NEEDED = "Turn on Activity notes to write summaries with agy.";
export const NOTHING_LOGGED = "Nothing logged in this period yet.";

export function PeriodSummary({ summary, notesOn, hasData, onWrite }: { summary: SummaryState; notesOn: boolean; hasData: boolean; onWrite(): void }) {
  const why = !notesOn ? NOTES_NEEDED : !hasData ? NOTHING_LOGGED : null;
  const stored = summary.summary;
  const created = stored ? new Date(stored.createdAt) : null;
  return (
    <section className="activity-summary" data-activity-summary>
      <div className="activity-column-head">
        <h3 className="activity-column-title">Summary</h3>
        {created && <span className="activity-dim">{`agy · written ${created.toLocaleDateString(undefined, { day: "numeric", month: "short" })} ${timeOfDay(stored!.createdAt)}`}</span>}
        <button type="button" className="activity-button" disabled={!!why || summary.running} title={why ?? undefined} onClick={onWrite}>
          {summary.running ? "Writing…" : stored ? "Rewrite" : "Write summary"}
        </button>
      </div>
      {summary.loading ? (
        <p className="activity-dim" aria-busy="true">Loading summary…</p>
      ) : summary.error ? (
        <p className="activity-error">{summary.error}</p>
      ) : stored ? (
        <MarkdownView text={stored.body} className="activity-summary-body" />
      ) : (
        <p className="activity-dim">{why ?? "No summary yet. Write one to get highlights, time per project and open threads for this period."}</p>
      )}
    </section>
  );
}

export function NotesByDay({ notes, onOpenDay }: { notes: readonly ActivityNote[]; onOpenDay(day: number): void }) {
  const days = notesByDay(notes);
  return (
    <section className="activity-notes-by-day" data-activity-notes-by-day>
      <div className="activity-column-head">
        <h3 className="activity-column-title">Notes by day</h3>
        <span className="activity-dim">{`${notes.length} notes`}</span>
      </div>
      {days.length === 0 ? (
        <p className="activity-dim">No agy notes in this period.</p>
      ) : (
        days.map((d) => (
          <div key={d.day} className="activity-notes-day">
            <div className="activity-entry-head">
              <strong>{new Date(d.day).toLocaleDateString(undefined, { weekday: "long", day: "numeric", month: "short" })}</strong>
              <span className="activity-dim">{plural(d.notes.length, "note", "notes")}</span>
              <button type="button" className="activity-link" onClick={() => onOpenDay(d.day)}>View notes</button>
            </div>
            {d.notes.map((n) => (
              <div key={n.id} className="activity-entry">
                <span className="activity-entry-time">{timeOfDay(n.ts)}</span>
                <p className="activity-note-text">{n.body}</p>
              </div>
            ))}
          </div>
        ))
      )}
    </section>
  );
}
