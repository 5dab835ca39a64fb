import { describe, expect, it } from "vitest";
import { changesEntry, commitEntry, diffEntry, fileEntry, sessionChangesEntry } from "../model";
import { entryLabel, entryTooltip } from "../tabItems";
import { entryMenu } from "./entryTabs";

describe("file tab labels", () => {
  it.each([
    ["a staged diff", diffEntry("/p/src/a.ts", "/p", "staged"), "a.ts (Staged)", "/p/src/a.ts (Staged)"],
    ["a working-tree diff", diffEntry("/p/src/a.ts", "/p"), "a.ts (Working Tree)", "/p/src/a.ts (Working Tree)"],
    ["a commit without subject", commitEntry("/p", { sha: "abcdef1234", shortSha: "abcdef1", subject: "" }), "abcdef1", "abcdef1 — "],
    ["a commit", commitEntry("/p", { sha: "abcdef1234", shortSha: "abcdef1", subject: "Fix it" }), "Fix it", "abcdef1 — Fix it"],
    ["staged changes", changesEntry("/p", null, "staged"), "Staged Changes", "Staged changes"],
    ["session changes", sessionChangesEntry("/p", "s1"), "Session Changes", "Changes captured for this session only"],
    ["a reviewed file", fileEntry("/p/b.md", "/p", true), "b.md (Working Tree)", "/p/b.md (Working Tree)"],
    ["a plain file", fileEntry("/p/b.md", "/p"), "b.md", "/p/b.md"],
  ])("%s", (_, entry, label, tooltip) => {
    expect(entryLabel(entry)).toBe(label);
    expect(entryTooltip(entry)).toBe(tooltip);
  });
});

describe("file tab menu", () => {
  const ids = (entries: ReturnType<typeof entryMenu>) => entries.map((e) => (e.kind === "item" ? e.id : "|"));

  it("offers the file actions for plain files and only closing for others", () => {
    expect(ids(entryMenu(fileEntry("/p/a.ts", "/p"), 2))).toEqual(["open-default", "reveal", "|", "copy-path", "copy-relative-path", "copy-name", "|", "close", "close-others"]);
    expect(ids(entryMenu(changesEntry("/p"), 2))).toEqual(["close", "close-others"]);
    expect(ids(entryMenu({ ...fileEntry("/p", "/p"), terminal: true }, 2))).toEqual(["close", "close-others"]);
  });

  it("disables Close Others for a pane's only tab", () => {
    const closeOthers = (count: number) => entryMenu(fileEntry("/p/a.ts", "/p"), count).find((e) => e.kind === "item" && e.id === "close-others");
    expect(closeOthers(1)).toMatchObject({ disabled: true });
    expect(closeOthers(3)).toMatchObject({ disabled: false });
  });
});
