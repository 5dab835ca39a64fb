import { describe, expect, it } from "vitest";
import { render } from "@testing-library/react";
import type { TranscriptBlock } from "../transcript/reducer";
import { markWindow, PromptNavigator, promptEntries, replyPreview } from "./PromptNavigator";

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

  it("keeps the window of marks around the current prompt", () => {
    expect(markWindow(100, 50, 10)).toEqual([45, 55]);
    expect(markWindow(100, 2, 10)).toEqual([0, 10]);
    expect(markWindow(100, 99, 10)).toEqual([90, 100]);
    expect(markWindow(5, 4, 10)).toEqual([0, 5]);
  });
});
