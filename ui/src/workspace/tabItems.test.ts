import { describe, expect, it } from "vitest";
import { createLeaf, createSessionTab, fileEntry, type WorkspaceTab } from "./model";
import { newSession } from "./sessions";
import { appViewTitleTab, buildTitleTab, isClosable, orvoTitleTab, tabHeadline, tabTitleName, tabTooltip, titleTabsKeeping, windowTitle, type TitleTab } from "./tabItems";

const item = (extra: Partial<TitleTab>): TitleTab => ({
  id: "t",
  project: "p",
  title: "",
  more: [],
  sessionCount: 1,
  harnesses: [],
  busyHarnesses: [],
  doneHarnesses: [],
  files: [],
  multiPane: false,
  fileFocused: false,
  blank: false,
  dirty: false,
  terminal: false,
  ...extra,
});

describe("tab strip items", () => {
  it.each<[string, Partial<TitleTab>, { headline: string; meta: string }]>([
    ["a blank tab", {}, { headline: "New session", meta: "" }],
    ["a titled single pane", { title: "Fix", more: ["Other"] }, { headline: "Fix", meta: "Other" }],
    ["a focused file of a split", { multiPane: true, fileFocused: true, files: ["a.ts"], title: "Fix" }, { headline: "a.ts", meta: "Fix" }],
    ["a split focused on its session", { multiPane: true, files: ["a.ts"], title: "Fix" }, { headline: "Fix", meta: "a.ts" }],
    ["a split of three sessions without titles", { multiPane: true, sessionCount: 3 }, { headline: "New session", meta: "3 sessions" }],
  ])("headline of %s", (_name, extra, expected) => {
    expect(tabHeadline(item(extra))).toEqual(expected);
  });

  it.each<[string, string | null, string | null, string]>([
    ["tab and folder", "a.ts", "/w/app", "a.ts — app — Orvex"],
    ["a tab named as its folder", "app", "/w/app", "app — Orvex"],
    ["only a folder", null, "/w/app", "app — Orvex"],
    ["no project and no name", null, "~", "Orvex"],
  ])("window title with %s", (_name, tab, folder, expected) => {
    expect(windowTitle(tab, folder)).toBe(expected);
  });

  it.each([
    ["an app view", appViewTitleTab("whiteboard"), "app-view:whiteboard", "Whiteboard"],
    ["an orvo", orvoTitleTab({ id: "lead", name: "Pip", mascot: "cat", color: "#f00" }, "working"), "orvo:lead", "Pip"],
  ])("the tab of %s is named by its title only and can always close", (_name, tab, id, name) => {
    expect([tab.id, tabHeadline(tab), tabTooltip(tab), tabTitleName(tab), isClosable(tab, 1)]).toEqual([id, { headline: name, meta: "" }, name, name, true]);
  });

  it("a single blank tab cannot close; with a second tab it can", () => {
    const blank = buildTitleTab(createSessionTab("s"), [newSession({ id: "s", cwd: "/p" })], new Set());
    expect(blank.blank).toBe(true);
    expect(isClosable(blank, 1)).toBe(false);
    expect(isClosable(blank, 2)).toBe(true);
  });

  it("items keep their identity while no field changes", () => {
    const entry = fileEntry("/p/a.ts", "/p");
    const tab: WorkspaceTab = {
      ...createSessionTab("s"),
      layout: { type: "split", id: "x", dir: "right", children: [createLeaf("s"), createLeaf("pane")], sizes: [0.5, 0.5] },
      editorPanes: [{ id: "pane", files: [entry], activeFileId: entry.id }],
    };
    const sessions = [{ ...newSession({ id: "s", cwd: "/p" }), title: "Fix" }];
    const first = titleTabsKeeping([], [buildTitleTab(tab, sessions, new Set())]);
    const same = titleTabsKeeping(first, [buildTitleTab({ ...tab }, [...sessions], new Set())]);
    expect(same).toBe(first);
    const dirty = titleTabsKeeping(first, [buildTitleTab(tab, sessions, new Set([entry.id]))]);
    expect(dirty).not.toBe(first);
    expect(dirty[0].dirty).toBe(true);
    expect(first[0]).toMatchObject({ files: ["a.ts"], multiPane: true, title: "Fix", project: "p" });
  });
});
