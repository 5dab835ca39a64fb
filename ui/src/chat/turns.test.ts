import { describe, expect, it } from "vitest";
import type { TranscriptBlock } from "../transcript/reducer";
import { dropSignInNotices, formatDuration, isAuthFailureText, signInNeeded, TurnGrouper } from "./turns";

const user = (id: string): TranscriptBlock => ({ id, role: "user", text: `prompt ${id}`, startedAt: 1, durationMs: 1000 });
const answer = (id: string, text = "ok"): TranscriptBlock => ({ id, role: "assistant", text });

describe("TurnGrouper", () => {
  it("keeps every unchanged turn's identity when the last turn grows", () => {
    const g = new TurnGrouper();
    const blocks = [user("u1"), answer("a1"), user("u2"), answer("a2", "part")];
    const first = g.group(blocks);
    expect(first.map((t) => t.id)).toEqual(["u1", "u2"]);
    const grown = [...blocks.slice(0, 3), answer("a2", "part and more"), answer("a3")];
    const second = g.group(grown);
    expect(second[0]).toBe(first[0]);
    expect(second[1]).not.toBe(first[1]);
    expect(second[1].blocks.map((b) => b.id)).toEqual(["u2", "a2", "a3"]);
    // The same list again hands back the same turns.
    expect(g.group(grown)).toBe(second);
    const third = g.group([...grown, user("u3")]);
    expect(third[0]).toBe(first[0]);
    expect(third[1]).toBe(second[1]);
  });

  it("regroups from the start when an earlier block changed", () => {
    const g = new TurnGrouper();
    const blocks = [user("u1"), answer("a1"), user("u2")];
    const first = g.group(blocks);
    const edited = [user("u1"), answer("a1", "edited"), user("u2")];
    const second = g.group(edited);
    expect(second[0]).not.toBe(first[0]);
    expect(second[0].blocks[1].text).toBe("edited");
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "1s"],
    [400, "1s"],
    [12_000, "12s"],
    [59_400, "59s"],
    [60_000, "1m"],
    [185_000, "3m 5s"],
  ])("%d ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("sign-in failures", () => {
  it.each([
    ["Authentication required", true],
    ["Error: not signed in", true],
    ["Your session has expired", true],
    ["login expired", true],
    ["Please log in to continue", true],
    ["Run `claude auth login` first", true],
    ["run codex login", true],
    ["The test failed: expected 2", false],
    ["Logged the session id", false],
  ])("%s → %s", (text, hit) => expect(isAuthFailureText(text)).toBe(hit));

  it("drops error notices only for agents with a sign-in command", () => {
    const notice: TranscriptBlock = { id: "n", role: "system", text: "Not logged in · Please run /login", notice: "error" };
    const blocks = [user("u1"), notice];
    expect(dropSignInNotices(blocks, "claude")).toEqual([blocks[0]]);
    expect(dropSignInNotices(blocks, "opencode")).toBe(blocks);
    expect(signInNeeded(blocks, "codex")).toBe(true);
    expect(signInNeeded([...blocks, user("u2")], "codex")).toBe(false);
  });
});
