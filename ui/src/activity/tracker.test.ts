import { describe, expect, it } from "vitest";
import { createActivityTracker, replyExcerpt, shorten, type TrackedBlock, type TrackedSession } from "./tracker";

const NOW = 1_750_000_000_000;
const session = (blocks: TrackedBlock[], over: Partial<TrackedSession> = {}): TrackedSession => ({ id: "s1", cwd: "/w/app", harness: "claude", model: "claude:sonnet", title: "Fix it", busy: false, blocks, ...over });
const user = (id: string, text: string, startedAt?: number, durationMs?: number): TrackedBlock => ({ id, role: "user", text, startedAt, durationMs });
const reply = (id: string, text: string): TrackedBlock => ({ id, role: "assistant", text });

describe("the tracker pass", () => {
  it("leaves a prompt that started three minutes before the window opened, records a new one once", () => {
    const t = createActivityTracker();
    expect(t.pass([session([user("u1", "old", NOW - 180_000)])], NOW, 60)).toEqual([]);
    const next = session([user("u1", "old", NOW - 180_000), user("u2", "  fix\n the   bug ", NOW - 1_000)], { busy: true });
    const events = t.pass([next], NOW, 60);
    expect(events).toEqual([
      { sessionId: "s1", harness: "claude", model: "claude:sonnet", cwd: "/w/app", title: "Fix it", tzOffsetMin: 60, kind: "prompt", blockId: "u2", text: "fix the bug", at: NOW - 1_000 },
    ]);
    // The same session object again, and a copy of it, record nothing more.
    expect(t.pass([next], NOW + 5, 60)).toEqual([]);
    expect(t.pass([{ ...next }], NOW + 5, 60)).toEqual([]);
  });

  it("records a prompt without a start time only in a session it has seen before that is busy", () => {
    const t = createActivityTracker();
    expect(t.pass([session([user("u1", "hi")], { busy: true })], NOW, 0)).toEqual([]);
    const events = t.pass([session([user("u1", "hi"), user("u2", "again")], { busy: true })], NOW, 0);
    expect(events.map((e) => [e.blockId, e.at])).toEqual([["u2", NOW]]);
  });

  it("turns busy into idle into one turn event with the prompt's block, now and the block's duration", () => {
    const t = createActivityTracker();
    const prompt = user("u1", "go", NOW - 10_000);
    t.pass([session([prompt], { busy: true })], NOW - 9_000, 0);
    const idle = t.pass([session([{ ...prompt, durationMs: 7_000 }, reply("a1", "Done.")])], NOW, 0);
    expect(idle).toEqual([expect.objectContaining({ kind: "turn", blockId: "u1", at: NOW, durationMs: 7_000, text: "Done." })]);
    expect(t.pass([session([{ ...prompt, durationMs: 7_000 }, reply("a1", "Done.")])], NOW + 1, 0)).toEqual([]);
  });

  it.each([
    ["no duration on the block", undefined, NOW - 4_000, 4_000],
    ["a start time in the future", undefined, NOW + 9_000, 0],
  ])("a turn with %s lasts now minus its start, never below 0", (_what, durationMs, startedAt, expected) => {
    const t = createActivityTracker();
    t.pass([session([user("u1", "go", startedAt)], { busy: true })], NOW - 1, 0);
    const [, turn] = [null, ...t.pass([session([user("u1", "go", startedAt, durationMs)])], NOW, 0).filter((e) => e.kind === "turn")];
    expect(turn?.durationMs).toBe(expected);
  });

  it("marks a blank prompt handled without sending it, and never records a session without a folder", () => {
    const t = createActivityTracker();
    expect(t.pass([session([user("u1", "   ", NOW - 1)], { busy: true }), session([user("x", "hi", NOW - 1)], { id: "s2", cwd: "" })], NOW, 0)).toEqual([]);
    expect(t.pass([session([user("u1", "now with text", NOW - 1)], { busy: true })], NOW, 0)).toEqual([]);
    expect(t.pass([session([user("x", "hi", NOW - 1)], { id: "s2", cwd: "", busy: false })], NOW, 0)).toEqual([]);
  });

  it("skips drafts until they are sent", () => {
    const t = createActivityTracker();
    expect(t.pass([session([{ ...user("u1", "later"), draft: true }], { busy: true })], NOW, 0)).toEqual([]);
    expect(t.pass([session([user("u1", "later", NOW - 1)], { busy: true })], NOW, 0).map((e) => e.blockId)).toEqual(["u1"]);
  });

  it("starts fresh after a reset", () => {
    const t = createActivityTracker();
    const s = session([user("u1", "go", NOW - 1)], { busy: true });
    expect(t.pass([s], NOW, 0)).toHaveLength(1);
    t.reset();
    expect(t.pass([s], NOW, 0)).toHaveLength(1);
  });
});

describe("texts sent to the core", () => {
  it("shortens prompts to 1,200 and excerpts to 600 with an ellipsis", () => {
    expect(shorten("a".repeat(1_201), 1_200)).toBe(`${"a".repeat(1_200)}…`);
    expect(shorten("a".repeat(1_200), 1_200)).toBe("a".repeat(1_200));
    expect(replyExcerpt([user("u", "q"), reply("a", "b".repeat(2_000))], 0)).toBe(`${"b".repeat(600)}…`);
  });

  it.each([
    ["a fenced block", "Look:\n```ts\nconst x = 1;\n```\ndone", "Look: [code] done"],
    ["an unclosed fence", "Try ```sh\nrm -rf build", "Try [code]"],
    ["the last non-blank reply before the next prompt", null, "second"],
  ])("replaces %s", (_what, text, expected) => {
    const blocks = text === null ? [user("u", "q"), reply("a1", "first"), reply("a2", "second"), reply("a3", "  "), user("u2", "next"), reply("a4", "later")] : [user("u", "q"), reply("a", text)];
    expect(replyExcerpt(blocks, 0)).toBe(expected);
  });
});
