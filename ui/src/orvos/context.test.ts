import { beforeEach, describe, expect, it } from "vitest";
import { orvoContextBlocks, orvoContextDue, orvoMemoryExcerpt, orvoRotation, orvoRotationReason, recordOrvoContextSent, soulFingerprint, wrapOrvoContext } from "./context";
import type { OrvoFiles } from "./files";
import type { OrvoProfile } from "./roster";

const files = (over: Partial<OrvoFiles> = {}): OrvoFiles => ({ id: "o1", dir: "/d", soul: "# Soul\n", soulHash: "s1", memory: "- fact\n", memoryHash: "m1", memoryPath: "/d/MEMORY.md", topics: [], ...over });
const profile = (over: Partial<OrvoProfile> = {}): OrvoProfile => ({ name: "Ada", mascot: "cat", color: "c", projects: [{ path: "/w/app", name: "app" }], ...over });

beforeEach(() => localStorage.clear());

describe("context due", () => {
  it("sends soul and memory first, then only what changed", () => {
    const f = files();
    const fp = soulFingerprint(f, profile());
    expect(orvoContextDue("s", "p1", f, fp)).toEqual({ soul: true, memory: true });
    recordOrvoContextSent("s", "p1", f, fp);
    expect(orvoContextDue("s", "p1", f, fp)).toEqual({ soul: false, memory: false });
    expect(orvoContextDue("s", "p1", files({ memoryHash: "m2" }), fp)).toEqual({ soul: false, memory: true });
    for (const changed of [soulFingerprint(files({ soulHash: "s2" }), profile()), soulFingerprint(f, profile({ name: "Bea" })), soulFingerprint(f, profile({ projects: [...profile().projects, { path: "/w/b", name: "b" }] }))]) {
      expect(orvoContextDue("s", "p1", f, changed)).toEqual({ soul: true, memory: true });
    }
    expect(orvoContextDue("s", "p2", f, fp)).toEqual({ soul: true, memory: true });
    localStorage.setItem("orvex:orvo-handed", "[oops");
    expect(orvoContextDue("s", "p1", f, fp)).toEqual({ soul: true, memory: true });
  });
});

describe("context blocks", () => {
  it("cuts memory to 200 lines and names what did not load", () => {
    const memory = Array.from({ length: 201 }, (_, i) => `- ${i}`).join("\n");
    const blocks = orvoContextBlocks(profile(), files({ memory, topics: ["people"] }), { soul: false, memory: true });
    expect(blocks.startsWith("<memory>\n- 0\n")).toBe(true);
    expect(blocks).toContain("- 199\n[1 more lines in MEMORY.md did not load; move older detail into topic files.]\n\nTopic notes, read on demand with memory.read: people\n</memory>");
    expect(blocks).not.toContain("<soul>");
    const huge = orvoMemoryExcerpt("x".repeat(24577) + "\nsmall");
    expect(huge).toMatchObject({ text: "", lines: 2, dropped: 2 });
    expect(orvoContextBlocks(profile(), files({ memory: "x".repeat(24577) }), { soul: false, memory: true })).toContain("(Empty. Nothing has been remembered yet.)\n[1 more lines");
  });

  it("a due soul sends identity, soul and rules", () => {
    const blocks = orvoContextBlocks(profile({ projects: [{ path: "/a", name: "A" }, { path: "/b", name: "B" }] }), files({ soul: "  # Soul\nBe brief.\n" }), { soul: true, memory: false });
    expect(blocks).toContain("You are Ada, a Orvo in Orvex: an agent of your own rather than one project's. You work on these 2 projects (A and B) with your full tools, in their folders:\n- A: /a\n- B: /b\nWork in the folder");
    expect(blocks).toContain("Never change your soul on your own or edit its files directly.\n\n# Soul\nBe brief.\n</soul>");
    for (const t of ["orvo", "reaction_rules", "artifact_rules", "soul", "memory_rules", "habits_rules", "session_delegation_rules", "delegated_work_handoff_rules", "session_completion_rules"]) expect(blocks).toContain(`<${t}>`);
    expect(wrapOrvoContext("hi", [])).toBe("hi");
    expect(wrapOrvoContext("hi", ["<a>\nx\n</a>"])).toMatch(/^<orvex_context>\nOrvex adds this ahead[^\n]*\n\n<a>\nx\n<\/a>\n<\/orvex_context>\n\nhi$/);
  });
});

describe("rotation", () => {
  const turn = (i: number) => [
    { id: `u${i}`, role: "user", text: `question ${i}` },
    { id: `a${i}`, role: "assistant", text: `answer ${i}` },
  ];
  it("rotates at 80 % and keeps the last two exchanges word for word", () => {
    expect(orvoRotationReason({ providerSessionId: "p", contextUsed: 80, contextWindow: 100 })).toBe("context");
    expect(orvoRotationReason({ providerSessionId: "p", contextUsed: 79, contextWindow: 100 })).toBeNull();
    expect(orvoRotationReason({ contextUsed: 90, contextWindow: 100 })).toBeNull();
    const two = orvoRotation("s1", [...turn(1), ...turn(2)], undefined, "context", 5);
    expect(two.brief).not.toContain("Earlier, oldest first:");
    expect(two.brief).toContain('app sessions.read {"sessionId":"s1"}');
    expect(two.brief).toContain("Most recent, word for word:\n\nUser (earlier):\nquestion 1\n\nYou:\nanswer 1\n\n---\n\nUser (earlier):\nquestion 2\n\nYou:\nanswer 2\n</previous_conversation>");
    expect(two.record).toEqual({ at: 5, reason: "context", afterBlockId: "a2", earlier: ["- User: question 1 → You: answer 1", "- User: question 2 → You: answer 2"] });
    const three = orvoRotation("s1", [...turn(1), ...turn(2), ...turn(3), { id: "h", role: "assistant", text: "all green", orvoHabit: { name: "CI" } }], undefined, "context", 6);
    expect(three.brief).toContain("Earlier, oldest first:\n- User: question 1 → You: answer 1\n- User: question 2 → You: answer 2");
    expect(three.brief).toContain('You, on your own from your habit "CI" (earlier):\nall green');
    // A later rotation walks only what came after the last one.
    const next = orvoRotation("s1", [...turn(1), ...turn(2), ...turn(4)], two.record, "context", 7);
    expect(next.brief).toContain("Earlier, oldest first:\n- User: question 1 → You: answer 1\n- User: question 2 → You: answer 2\n\nMost recent, word for word:\n\nUser (earlier):\nquestion 4");
  });
});
