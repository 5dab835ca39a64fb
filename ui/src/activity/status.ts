// The short texts that describe the notes agent: the one-line status (also
// the process monitor's), the "no notes" warning, and the header chip's
// label, tone and hint.

import { timeOfDay, type NotesAgentStatus } from "./client";

type StatusLike = Pick<NotesAgentStatus, "enabled" | "phase" | "today">;

const PHASE_TEXT: Record<string, string> = {
  off: "Off",
  idle: "Idle",
  queued: "Note queued",
  writing: "Writing a note with agy",
  backoff: "Waiting to retry agy",
  paused: "Paused — agy needs attention",
};

const counted = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function statusLine(status: StatusLike): string {
  if (!status.enabled) return "AI notes off · prompts still logged locally";
  const today = status.today ?? { calls: 0, notes: 0, failures: 0 };
  const parts = [PHASE_TEXT[status.phase] ?? status.phase, `${counted(today.notes, "note", "notes")} today`, `${today.calls} agy ${today.calls === 1 ? "call" : "calls"}`];
  if (today.failures > 0) parts.push(`${today.failures} failed`);
  return parts.join(" · ");
}

/** agy ran today and wrote nothing. */
export function noNotesWarning(status: Pick<NotesAgentStatus, "enabled" | "today"> | null | undefined): boolean {
  return !!status?.enabled && !!status.today && status.today.calls > 0 && status.today.notes === 0;
}

export type ChipTone = "muted" | "warning" | "live" | "busy";

export interface ChipState {
  label: string;
  tone: ChipTone;
  hint: string;
}

export function chipState(status: NotesAgentStatus | null): ChipState {
  if (!status) return { label: "Checking…", tone: "muted", hint: "Checking the notes agent" };
  if (status.phase !== "off" && noNotesWarning(status)) return { label: "No notes", tone: "warning", hint: "agy ran today but wrote no notes. Open this menu for the last run's output." };
  switch (status.phase) {
    case "idle":
      return { label: "Live", tone: "live", hint: status.lastNoteAt ? `Last note at ${timeOfDay(status.lastNoteAt)}.` : "Waiting for your next prompt." };
    case "queued":
      return { label: "Queued", tone: "busy", hint: "New activity; a note is coming up" };
    case "writing":
      return { label: "Writing…", tone: "busy", hint: "agy is writing a note" };
    case "backoff":
      return { label: status.retryAt ? `Retry ${timeOfDay(status.retryAt)}` : "Retrying", tone: "warning", hint: status.lastError || "The last note failed; retrying automatically" };
    case "paused":
      return { label: "Paused", tone: "warning", hint: status.lastError || "Notes need attention" };
    default:
      return { label: "Off", tone: "muted", hint: "AI notes are turned off" };
  }
}

/** "Retry now" is offered with notes on and the agent paused, backing off or after a failed run. */
export function canRetry(status: NotesAgentStatus | null, notesOn: boolean): boolean {
  if (!notesOn || !status) return false;
  return status.phase === "paused" || status.phase === "backoff" || status.lastRun?.ok === false;
}
