import { deletePrompt, findTriggerToken, promptTitleFromText, rankPrompts, replaceTriggerToken, requestSavePrompt, SAVE_PROMPT_EVENT, upsertPrompt, validatePromptDraft, type SavedPrompt } from "./index";

const prompt = (id: string, title: string, body = ""): SavedPrompt => ({ id, title, body, pinned: false, useCount: 0, createdAt: 0, updatedAt: 0 });

describe("trigger words", () => {
  it("finds the word under the caret that starts with the trigger", () => {
    const cases: [string, number, ReturnType<typeof findTriggerToken>][] = [
      ["please !rev", 11, { start: 7, end: 11, query: "rev" }],
      ["!", 1, { start: 0, end: 1, query: "" }],
      ["a!b", 3, null],
      ["!!", 2, null],
      ["!rev", 0, null],
      ["!review now", 3, { start: 0, end: 7, query: "re" }],
    ];
    for (const [text, caret, want] of cases) expect(findTriggerToken(text, caret)).toEqual(want);
    expect(findTriggerToken("see #bu", 7, "#")).toEqual({ start: 4, end: 7, query: "bu" });
  });

  it("replaces the whole word, keeping a blank before what follows", () => {
    const at = (text: string, caret: number) => findTriggerToken(text, caret)!;
    expect(replaceTriggerToken("!review now", at("!review now", 3), "BODY")).toEqual({ text: "BODY now", caret: 4 });
    expect(replaceTriggerToken("!rev", at("!rev", 4), "BODY")).toEqual({ text: "BODY", caret: 4 });
    expect(replaceTriggerToken("x !rev, y", at("x !rev, y", 6), "BODY")).toEqual({ text: "x BODY y", caret: 6 });
  });
});

describe("saved prompts", () => {
  it("ranks title starts, then titles, title words in order and bodies, keeping store order among equals", () => {
    const list = [prompt("body", "Other", "please review this"), prompt("sub", "Ready Pull"), prompt("start", "Review PR"), prompt("in", "Code review")];
    expect(rankPrompts(list, "rev").map((p) => p.id)).toEqual(["start", "in", "body"]);
    expect(rankPrompts(list, "rp").map((p) => p.id)).toEqual(["sub", "start"]);
    expect(rankPrompts(list, "").map((p) => p.id)).toEqual(["body", "sub", "start", "in"]);
    expect(rankPrompts(list, "", 2)).toHaveLength(2);
  });

  it("derives a title from the first line, cut at a word", () => {
    const heading = `## ${"word ".repeat(12).trim()} tail`;
    expect(heading.length - 3).toBeGreaterThan(60);
    const title = promptTitleFromText(heading);
    expect(title.endsWith("…")).toBe(true);
    expect(title.startsWith("word word")).toBe(true);
    expect(title.length).toBeLessThanOrEqual(61);
    expect(promptTitleFromText("\n\n  #  Fix   the bug  \nmore")).toBe("Fix the bug");
  });
});

describe("saved prompts client", () => {
  it("checks a draft in order: text, its length, then the trimmed title", () => {
    const cases: [string, string, string | null][] = [
      ["Title", " \n\t ", "Add the text to insert."],
      ["x".repeat(300), " ", "Add the text to insert."],
      ["", "x".repeat(100001), "This prompt is too long."],
      ["", "x".repeat(100000), null],
      [` ${"t".repeat(200)} `, "body", null],
      ["t".repeat(201), "body", "The title is too long."],
    ];
    for (const [title, body, want] of cases) expect(validatePromptDraft(title, body)).toBe(want);
  });

  it("sends saves under `prompt`, deletes by id, and asks this window's dialog to save a selection", async () => {
    const calls: [string, unknown][] = [];
    window.__ORVEX__ = {
      invoke: async (name: string, args?: unknown) => {
        calls.push([name, args]);
        return name === "prompts_upsert" ? { ...prompt("p1", "T"), useCount: 0 } : null;
      },
      listen: () => () => undefined,
    } as unknown as typeof window.__ORVEX__;
    const saved = await upsertPrompt({ id: "p1", title: "T", body: "b", pinned: true });
    expect(saved.id).toBe("p1");
    await deletePrompt("p1");
    expect(calls).toEqual([
      ["prompts_upsert", { prompt: { id: "p1", title: "T", body: "b", pinned: true } }],
      ["prompts_delete", { id: "p1" }],
    ]);
    const heard = vi.fn();
    window.addEventListener(SAVE_PROMPT_EVENT, heard);
    requestSavePrompt("some text");
    window.removeEventListener(SAVE_PROMPT_EVENT, heard);
    expect((heard.mock.calls[0][0] as CustomEvent).detail).toEqual({ text: "some text" });
    delete window.__ORVEX__;
  });
});
