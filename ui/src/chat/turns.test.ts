import { describe, expect, it } from "vitest";
import type { TranscriptBlock } from "../transcript/reducer";
import { dropSignInNotices, formatDuration, isAuthFailureText, orvoReactions, signInNeeded, TurnGrouper } from "./turns";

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

describe("orvo reactions", () => {
  const u = (id: string, extra = {}) => ({ id, role: "user", text: id, ...extra }) as TranscriptBlock;
  const a = (id: string, text: string, extra = {}) => ({ id, role: "assistant", text, ...extra }) as TranscriptBlock;
  const sys = (id: string) => ({ id, role: "system", text: "note" }) as TranscriptBlock;
  const tool = (id: string) => ({ id, role: "tool", text: "ran" }) as TranscriptBlock;
  const view = (blocks: TranscriptBlock[]) => orvoReactions(blocks).map((b) => [b.id, b.text, b.orvoReaction ?? null]);

  it.each([
    ["a reaction goes on the message, dropping the steps but not the notices", [u("m"), tool("t"), sys("s"), a("r", " <reaction>👍</reaction> ")], [["m", "m", "👍"], ["s", "note", null]]],
    ["an internal message is passed over", [u("m"), u("i", { internal: true }), a("r", "<reaction>🙏🏽</reaction>")], [["m", "m", "🙏🏽"]]],
    ["no message before it: the reply shows the emoji", [a("r", "<reaction>👨‍👩‍👧</reaction>")], [["r", "👨‍👩‍👧", null]]],
    ["words in the tag stay a reply", [u("m"), a("r", "<reaction>ok</reaction>")], [["m", "m", null], ["r", "<reaction>ok</reaction>", null]]],
    ["a tag with more text stays a reply", [u("m"), a("r", "Sure <reaction>👍</reaction>")], [["m", "m", null], ["r", "Sure <reaction>👍</reaction>", null]]],
    ["a streaming start of the tag waits hidden", [u("m"), a("r", "<reac", { streaming: true })], [["m", "m", null]]],
    ["a streaming tag without its close waits hidden", [u("m"), a("r", "<reaction>👍", { streaming: true })], [["m", "m", null]]],
    ["a streaming reply that is not a tag shows", [u("m"), a("r", "Hello", { streaming: true })], [["m", "m", null], ["r", "Hello", null]]],
  ])("%s", (_, blocks, want) => {
    expect(view(blocks as TranscriptBlock[])).toEqual(want);
  });

  it("answers the same list for the same blocks and leaves lists without reactions as they are", () => {
    const plain = [u("m"), a("r", "Hi")];
    expect(orvoReactions(plain)).toBe(plain);
    const reacted = [u("m"), a("r", "<reaction>🎉</reaction>")];
    expect(orvoReactions(reacted)).toBe(orvoReactions(reacted));
  });
});
