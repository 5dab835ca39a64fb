import { describe, expect, it } from "vitest";
import type { TranscriptBlock } from "./reducer";
import { phaseLabel, phases, splitToolLabel, textSummary } from "./phases";
import { appCliCallLabel } from "./appCall";

const tool = (id: string, title: string, kind = "execute", extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({
  id, role: "tool", text: title, tool: { title, kind, status: "completed" }, ...extra,
});
const think = (id: string, text: string): TranscriptBlock => ({ id, role: "reasoning", text });

describe("phases", () => {
  it("opens a phase at each thinking or note and gathers headline-less tools by kind", () => {
    const list = phases([
      tool("a", "Read src/a.ts", "read"),
      tool("b", "Read src/b.ts", "read"),
      tool("c", "Run npm test"),
      think("t", "Now fix the **failing** test.\n\nIt needs a mock."),
      tool("d", "Edit src/a.ts", "edit"),
      tool("e", "Run npm test"),
      { id: "n", role: "assistant", text: "Done with the fix." },
    ]);
    expect(list.map((p) => [p.id, p.kind, p.headline?.id, p.steps.map((s) => s.id)])).toEqual([
      ["a", "research", undefined, ["a", "b"]],
      ["c", "run", undefined, ["c"]],
      ["t", "edit", "t", ["d", "e"]],
      ["n", "note", "n", []],
    ]);
    expect(phaseLabel(list[0], false)).toBe("Read 2 files");
    expect(phaseLabel(list[2], true)).toBe("Now fix the failing test.");
  });

  it("labels a phase of app-command calls only as the program's use", () => {
    const [p] = phases([tool("a", "Run orvex app sessions.list --json x"), tool("b", "orvex app tasks.read")]);
    expect([phaseLabel(p, true), phaseLabel(p, false)]).toEqual(["Using Orvex", "Used Orvex"]);
    expect(appCliCallLabel(p.steps[0])).toEqual({ action: "sessions.list", label: "List sessions", command: "orvex app sessions.list --json x" });
    expect(appCliCallLabel(tool("c", "orvex app rm -rf"))).toBeUndefined();
  });

  it.each([
    ["Read src/a.ts", { action: "Read", target: "src/a.ts", fileName: "a.ts", isFile: true }],
    ["List src", { action: "List", target: "src", fileName: undefined, isFile: false }],
    ["Find TODO", { action: "Find", target: "TODO", fileName: undefined, isFile: false }],
    ["Run npm test", { action: undefined, target: undefined, fileName: undefined, isFile: false }],
  ])("splits the label %j", (label, want) => {
    const got = splitToolLabel(label);
    expect({ action: got.action, target: got.target, fileName: got.fileName, isFile: got.isFile }).toEqual(want);
  });

  it("summarises the first paragraph outside code fences without markup", () => {
    expect(textSummary("```ts\nconst a = 1;\n```\n\n## Plan: **do** the [thing](http://x)\nnext line\n\nlater")).toBe("Plan: do the thing next line");
  });
});

describe("the work fold's summary of app calls", () => {
  it("reads the program's use for rows titled Run as well as Run command", async () => {
    const { activitySummary } = await import("./grouping");
    expect(activitySummary([tool("a", "Run orvex app tasks.list"), tool("b", "Run command: orvex app notes.read")], false)).toBe("Used Orvex");
  });
});
