import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { markWindow, PromptNavigator, promptEntries, promptTitle, replyPreview } from "./PromptNavigator";

const u = (id: string, text: string, extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id, role: "user", text, ...extra });
const a = (id: string, text: string): TranscriptBlock => ({ id, role: "assistant", text });

describe("prompt navigator", () => {
  it("shows no navigator for one prompt, marks for two", () => {
    const one = render(<PromptNavigator blocks={[u("u1", "hi"), a("a1", "yo")]} scroller={null} onGo={() => {}} />);
    expect(one.container.querySelector("[data-prompt-navigator]")).toBeNull();
    one.unmount();
    const two = render(<PromptNavigator blocks={[u("u1", "hi"), a("a1", "yo"), u("u2", "more"), u("i", "x", { internal: true })]} scroller={null} onGo={() => {}} />);
    expect([...two.container.querySelectorAll("[data-prompt-mark]")].map((m) => m.getAttribute("data-prompt-mark"))).toEqual(["u1", "u2"]);
  });

  it("titles prompts and previews replies without markup or code", () => {
    const entries = promptEntries([u("u1", "\n  Fix the parser\nplease"), a("a1", "## Plan\n```ts\ncode()\n```\n- **First** step\n> quoted\nmore"), u("u2", "")]);
    expect(entries).toEqual([
      { id: "u1", title: "Fix the parser", reply: "Plan\nFirst step" },
      { id: "u2", title: "Empty message", reply: "" },
    ]);
    expect(replyPreview("`a` and _b_")).toBe("a and b");
  });

  it.each([
    ["a second opinion by its request", u("s1", "Second opinion", { secondOpinion: { from: "claude", to: "codex", userRequest: "\nCheck the migration\nthoroughly", files: [] } }), "Second opinion: Check the migration"],
    ["a second opinion without a request", u("s2", "Second opinion", { secondOpinion: { from: "claude", to: "codex", userRequest: " ", files: [] } }), "Second opinion"],
    ["a continue card without text", u("c1", "", { secondOpinion: { kind: "continue", from: "claude", to: "codex" } }), "Continue"],
    ["a handoff card without text", u("h1", "", { secondOpinion: { kind: "handoff", from: "claude", to: "codex" } }), "Handoff"],
    ["a handoff card with the user's context", u("h2", "Keep the tests green", { secondOpinion: { kind: "handoff" } }), "Keep the tests green"],
    ["a note card", u("n1", "", { noteCard: { slug: "release", title: "Release checklist" } }), "Release checklist"],
    ["attachments", u("f1", "", { attachments: [{ name: "a.png" }, { name: "b.png" }, { name: "c.txt" }] } as Partial<TranscriptBlock>), "a.png +2"],
  ])("titles %s", (_, block, title) => {
    expect(promptTitle(block)).toBe(title);
  });

  it("keeps the window of marks around the current prompt", () => {
    expect(markWindow(100, 50, 10)).toEqual([45, 55]);
    expect(markWindow(100, 2, 10)).toEqual([0, 10]);
    expect(markWindow(100, 99, 10)).toEqual([90, 100]);
    expect(markWindow(5, 4, 10)).toEqual([0, 5]);
  });
});
