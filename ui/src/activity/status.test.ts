import { describe, expect, it } from "vitest";
import type { NotesAgentStatus } from "./client";
import { canRetry, chipState, noNotesWarning, statusLine } from "./status";

const status = (over: Partial<NotesAgentStatus>): NotesAgentStatus => ({ phase: "idle", enabled: true, engine: "agy", today: { calls: 0, notes: 0, failures: 0 }, ...over });

describe("the notes agent's texts", () => {
  it.each([
    [status({ today: { notes: 1, calls: 1, failures: 2 } }), "Idle · 1 note today · 1 agy call · 2 failed"],
    [status({ phase: "writing", today: { notes: 3, calls: 4, failures: 0 } }), "Writing a note with agy · 3 notes today · 4 agy calls"],
    [status({ phase: "paused", today: { notes: 0, calls: 0, failures: 0 } }), "Paused — agy needs attention · 0 notes today · 0 agy calls"],
    [status({ enabled: false }), "AI notes off · prompts still logged locally"],
  ])("%# reads %s", (s, line) => expect(statusLine(s)).toBe(line));

  it("warns when agy ran today and wrote nothing, and the chip says so before its phase", () => {
    const quiet = status({ today: { calls: 2, notes: 0, failures: 0 } });
    expect(noNotesWarning(quiet)).toBe(true);
    expect(noNotesWarning({ ...quiet, enabled: false })).toBe(false);
    expect(noNotesWarning({ ...quiet, today: undefined })).toBe(false);
    expect(chipState(quiet).label).toBe("No notes");
    expect(chipState({ ...quiet, phase: "off" }).label).toBe("Off");
  });

  it.each([
    [null, "Checking…", "muted"],
    [status({ phase: "off" }), "Off", "muted"],
    [status({}), "Live", "live"],
    [status({ phase: "queued" }), "Queued", "busy"],
    [status({ phase: "writing" }), "Writing…", "busy"],
    [status({ phase: "backoff" }), "Retrying", "warning"],
    [status({ phase: "paused", lastError: "agy is not signed in" }), "Paused", "warning"],
  ])("%# shows %s", (s, label, tone) => expect(chipState(s)).toMatchObject({ label, tone }));

  it("hints the last note's time, the retry time and the error", () => {
    const at = new Date(2025, 9, 7, 9, 5).getTime();
    expect(chipState(status({ lastNoteAt: at })).hint).toBe("Last note at 09:05.");
    expect(chipState(status({})).hint).toBe("Waiting for your next prompt.");
    expect(chipState(status({ phase: "backoff", retryAt: at })).label).toBe("Retry 09:05");
    expect(chipState(status({ phase: "paused", lastError: "agy is not signed in" })).hint).toBe("agy is not signed in");
  });

  it("offers Retry now with notes on when paused, backing off or after a failed run", () => {
    expect(canRetry(status({ phase: "paused" }), true)).toBe(true);
    expect(canRetry(status({ phase: "paused" }), false)).toBe(false);
    expect(canRetry(status({ lastRun: { at: 1, ok: false, summary: "", output: "" } }), true)).toBe(true);
    expect(canRetry(status({ lastRun: { at: 1, ok: true, summary: "", output: "" } }), true)).toBe(false);
    expect(canRetry(null, true)).toBe(false);
  });
});
