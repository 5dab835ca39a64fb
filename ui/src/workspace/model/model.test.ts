import { beforeEach, describe, expect, it } from "vitest";
import {
  closeLeaf,
  createFileTab,
  createLeaf,
  createSessionTab,
  decideTabClose,
  fileEntry,
  leafIds,
  moveLeaf,
  neighborLeaf,
  normalizeTerminalPanes,
  openEntryInTab,
  openEntryInWorkspace,
  removeLeaf,
  resizeSplit,
  setIdMakerForTests,
  splitLeaf,
  uniqueTerminalTitle,
  dropLeaf,
  reorderChild,
  pinEntry,
  dropEdgeAt,
  moveLeafToNewTab,
  mergeTabInto,
  withoutLedWorkers,
  type LayoutNode,
  type LayoutSplit,
  type PaneFile,
  type WorkspaceTab,
} from ".";
import { terminalEntry } from "../../terminal";

let counter = 0;
beforeEach(() => {
  counter = 0;
  setIdMakerForTests(() => `id${++counter}`);
});

const leaf = createLeaf;
const split = (id: string, dir: "right" | "down", children: LayoutNode[], sizes?: number[]): LayoutSplit => ({
  type: "split",
  id,
  dir,
  children,
  sizes: sizes ?? children.map(() => 1 / children.length),
});
const sizesOf = (n: LayoutNode) => (n as LayoutSplit).sizes.map((s) => Math.round(s * 1000) / 1000);
const sessions = (...list: [string, string][]) => list.map(([id, cwd]) => ({ id, cwd }));
const tabOf = (id: string, layout: LayoutNode, extra: Partial<WorkspaceTab> = {}): WorkspaceTab => ({
  kind: "session",
  id,
  layout,
  focusedId: leafIds(layout)[0],
  editorPanes: [],
  terminalPanes: [],
  ...extra,
});

describe("layout operations", () => {
  const tree = split("s", "right", [leaf("a"), split("t", "down", [leaf("b"), leaf("c")]), leaf("d")], [0.5, 0.3, 0.2]);

  it.each<[string, () => unknown, unknown]>([
    ["a same-direction split resets every child to 1/n", () => sizesOf(splitLeaf(tree, "a", "right", "n")), [0.25, 0.25, 0.25, 0.25]],
    ["a cross split wraps the target in 0.5/0.5", () => sizesOf((splitLeaf(tree, "a", "down", "n") as LayoutSplit).children[0]), [0.5, 0.5]],
    ["a sash at the far edge leaves 0.08", () => sizesOf(resizeSplit(split("s", "right", [leaf("a"), leaf("b")], [0.5, 0.5]), "s", 0, 1)), [0.92, 0.08]],
    ["a pair under 0.16 keeps half each at the edge", () => sizesOf(resizeSplit(split("s", "right", [leaf("a"), leaf("b"), leaf("c")], [0.9, 0.06, 0.04]), "s", 1, 0.0)), [0.9, 0.05, 0.05]],
    ["a sash index past the end changes nothing", () => resizeSplit(tree, "s", 2, 0.5) === tree, true],
    ["removing one of two children collapses the split", () => removeLeaf(split("s", "down", [leaf("a"), leaf("b")]), "a"), leaf("b")],
    ["removing the only leaf gives nothing", () => removeLeaf(leaf("a"), "a"), null],
    ["removing keeps the survivors' shares, normalized", () => sizesOf(removeLeaf(tree, "d")!), [0.625, 0.375]],
    ["moving within the same split reorders", () => leafIds(moveLeaf(tree, "a", "d", "right")), ["b", "c", "d", "a"]],
    ["dropping on itself changes nothing", () => dropLeaf(tree, "a", "a", "left") === tree, true],
    ["a new session dropped on a leaf wraps it", () => leafIds(dropLeaf(tree, "x", "b", "left")), ["a", "x", "b", "c", "d"]],
    ["a reorder onto its own place changes nothing", () => reorderChild(tree, "s", 0, 1, "before") === tree, true],
    ["neighbour prefers overlap to a nearer leaf", () => neighborLeaf(split("r", "right", [split("l", "down", [leaf("a"), leaf("b")], [0.3, 0.7]), split("q", "down", [leaf("c"), leaf("d")], [0.8, 0.2])]), "b", "right"), "c"],
    ["neighbour in an empty direction is nothing", () => neighborLeaf(tree, "a", "left"), null],
    ["drop edge ties give top or bottom", () => dropEdgeAt(10, 10, { left: 0, top: 0, width: 20, height: 20 }), "bottom"],
    ["drop edge left of centre", () => dropEdgeAt(1, 10, { left: 0, top: 0, width: 20, height: 20 }), "left"],
  ])("%s", (_name, run, expected) => {
    expect(run()).toEqual(expected);
  });
});

describe("tab operations", () => {
  const file = (path: string, extra: Partial<PaneFile> = {}): PaneFile => ({ ...fileEntry(path, "/p"), ...extra });

  it("closing the focused leaf focuses the first leaf of its previous sibling", () => {
    const tab = tabOf("t", split("s", "right", [split("u", "down", [leaf("a"), leaf("b")]), leaf("c")]), { focusedId: "c" });
    expect(closeLeaf(tab, "c")?.focusedId).toBe("a");
    expect(closeLeaf(tabOf("t", leaf("a")), "a")).toBeNull();
  });

  it("reopening an open key focuses it and adds nothing", () => {
    const entry = file("/p/a.ts");
    const tab = { ...createFileTab(entry), focusedId: "elsewhere" };
    const next = openEntryInTab(tab, fileEntry("/p/a.ts", "/p"));
    expect(next.editorPanes[0].files).toHaveLength(1);
    expect(next.focusedId).toBe(tab.editorPanes[0].id);
    expect(openEntryInTab(next, fileEntry("/p/a.ts", "/p"))).toBe(next);
  });

  it("a dirty preview is pinned and the new preview goes beside it", () => {
    const dirtyPreview = file("/p/a.ts", { preview: true });
    const tab = createFileTab(dirtyPreview);
    const next = openEntryInTab(tab, fileEntry("/p/b.ts", "/p"), { dirtyFileIds: new Set([dirtyPreview.id]) });
    expect(next.editorPanes[0].files.map((f) => [f.path, !!f.preview])).toEqual([["/p/a.ts", false], ["/p/b.ts", true]]);
    const clean = openEntryInTab(tab, fileEntry("/p/b.ts", "/p"));
    expect(clean.editorPanes[0].files.map((f) => f.path)).toEqual(["/p/b.ts"]);
  });

  it("pin and reuseCurrent follow unsaved edits", () => {
    const active = file("/p/a.ts");
    const tab = createFileTab(active);
    const reused = openEntryInTab(tab, fileEntry("/p/b.ts", "/p"), { reuseCurrent: true });
    expect(reused.editorPanes[0].files.map((f) => f.path)).toEqual(["/p/b.ts"]);
    const kept = openEntryInTab(tab, fileEntry("/p/b.ts", "/p"), { reuseCurrent: true, dirtyFileIds: new Set([active.id]) });
    expect(kept.editorPanes[0].files.map((f) => f.path)).toEqual(["/p/a.ts", "/p/b.ts"]);
    expect(pinEntry(tab, active.id)).toBe(tab);
  });

  it("stored terminals inside an editor pane move to a terminal pane below it", () => {
    const code = file("/p/a.ts");
    const term = terminalEntry("/p");
    const tab = tabOf("t", leaf("pane"), { focusedId: "pane", editorPanes: [{ id: "pane", files: [code, term], activeFileId: term.id }] });
    delete tab.terminalPanes;
    const next = normalizeTerminalPanes(tab);
    expect(next.editorPanes[0].files).toEqual([code]);
    expect(next.terminalPanes![0].files).toEqual([term]);
    expect(next.layout).toMatchObject({ type: "split", dir: "down", children: [{ id: "pane" }, { id: next.terminalPanes![0].id }] });
    expect(next.focusedId).toBe(next.terminalPanes![0].id);
    expect(normalizeTerminalPanes(next)).toBe(next);
  });

  it.each<[string, string[], string, string]>([
    ["the base when free", [], "/w/app", "app"],
    ["a third terminal gets ' 3'", ["app", "app 2"], "/w/app", "app 3"],
    ["the root folder is 'Terminal'", [], "/", "Terminal"],
  ])("uniqueTerminalTitle: %s", (_name, taken, folder, expected) => {
    const entries = taken.map((t) => terminalEntry(folder, t));
    expect(uniqueTerminalTitle(entries, folder)).toBe(expected);
  });
});

describe("workspace operations", () => {
  const list = sessions(["a", "/p"], ["b", "/q"], ["c", "/p"], ["d", "/p"]);
  const tabs = ["a", "b", "c", "d"].map((id) => tabOf("t" + id, leaf(id)));

  it.each<[string, WorkspaceTab[], string, "project" | "workspace", unknown]>([
    ["the only tab is kept", [tabs[0]], "ta", "project", { action: "keep" }],
    ["a project's last tab is kept", tabs, "tb", "project", { action: "keep" }],
    ["the nearer earlier tab of the project", tabs, "tc", "project", { action: "close", nextTabId: "ta" }],
    ["forwards when none before", tabs, "ta", "project", { action: "close", nextTabId: "tc" }],
    ["workspace scope takes the one before", tabs, "tc", "workspace", { action: "close", nextTabId: "tb" }],
    ["an unknown tab is kept", tabs, "tz", "project", { action: "keep" }],
  ])("decideTabClose: %s", (_name, list2, id, scope, expected) => {
    expect(decideTabClose(list2, list, id, scope)).toEqual(expected);
  });

  it("opening a key open in another tab focuses that tab and pane", () => {
    const entry = fileEntry("/p/a.ts", "/p");
    const fileTab = createFileTab(entry);
    const all = [tabs[0], fileTab];
    const result = openEntryInWorkspace(all, fileEntry("/p/a.ts", "/p"), createFileTab(fileEntry("/p/a.ts", "/p")), (t, n) => [...t, n], false);
    expect(result.tabId).toBe(fileTab.id);
    expect(result.paneId).toBe(fileTab.editorPanes[0].id);
    expect(result.tabs).toHaveLength(2);
  });

  it("a pane moved out to a new tab lands before or after the target", () => {
    const entry = fileEntry("/p/a.ts", "/p");
    const pane = { id: "pane", files: [entry], activeFileId: entry.id };
    const source = tabOf("src", split("s", "right", [leaf("a"), leaf("pane")]), { editorPanes: [pane], groupId: "g" });
    const other = tabOf("o", leaf("b"), { groupId: "g" });
    const moved = moveLeafToNewTab([source, other], "pane", "o", "after", () => "new")!;
    expect(moved.tabs.map((t) => t.id)).toEqual(["src", "o", "new"]);
    expect(moved.tabs[0].editorPanes).toEqual([]);
    expect(moved.tabs[2]).toMatchObject({ layout: { id: "pane" }, editorPanes: [pane], groupId: "g" });
    expect(moveLeafToNewTab([tabOf("one", leaf("a"))], "a", "one", "before")).toBeNull();
  });

  it("merging a tab puts its whole layout beside the target and removes it", () => {
    const result = mergeTabInto([tabs[0], tabs[1]], list, "tb", "a", "right", false)!;
    expect(result.tabs.map((t) => t.id)).toEqual(["ta"]);
    expect(leafIds(result.tabs[0].layout)).toEqual(["a", "b"]);
    expect(result.focusedId).toBe("b");
    expect(mergeTabInto([tabs[0]], list, "ta", "a", "right", false)).toBeNull();
  });

  it("new tabs are made from fresh ids", () => {
    expect(createSessionTab("s")).toMatchObject({ id: "id1", layout: { type: "leaf", id: "s" }, focusedId: "s" });
  });
});

describe("workers seen through their lead", () => {
  // w1 and w2 work for lead L; x is an ordinary session.
  const leads: Record<string, string> = { w1: "L", w2: "L", L: "L" };
  const leadOf = (id: string) => leads[id] ?? null;
  const entry = fileEntry("/p/a.ts", "/p");
  const pane = { id: "pane", files: [entry], activeFileId: entry.id };

  it.each<[string, WorkspaceTab[], string, { tabs: [string, string[], string][]; active: string } | null]>([
    ["a worker beside its lead goes; the focus moves to the lead", [tabOf("t1", split("s", "right", [leaf("L"), leaf("w1")]), { focusedId: "w1" })], "t1", { tabs: [["t1", ["L"], "L"]], active: "t1" }],
    ["a worker's own tab closes and the lead's tab becomes active", [tabOf("t1", leaf("L")), tabOf("t2", leaf("w1"))], "t2", { tabs: [["t1", ["L"], "L"]], active: "t1" }],
    ["an unfocused worker goes without moving the active tab", [tabOf("t1", leaf("L")), tabOf("t2", split("s", "down", [leaf("x"), leaf("w2")]))], "t2", { tabs: [["t1", ["L"], "L"], ["t2", ["x"], "x"]], active: "t2" }],
    ["every worker of the lead goes, an editor pane stays", [tabOf("t1", split("s", "right", [leaf("L"), leaf("w1"), leaf("w2"), leaf("pane")]), { editorPanes: [pane], focusedId: "pane" })], "t1", { tabs: [["t1", ["L", "pane"], "pane"]], active: "t1" }],
    ["a worker whose lead no tab shows keeps its pane", [tabOf("t1", leaf("w1")), tabOf("t2", leaf("x"))], "t1", null],
    ["a lead is not its own worker", [tabOf("t1", leaf("L"))], "t1", null],
  ])("%s", (_name, tabs, active, expected) => {
    const result = withoutLedWorkers(tabs, active, leadOf);
    if (expected === null) return expect(result).toBeNull();
    expect(result!.activeTabId).toBe(expected.active);
    expect(result!.tabs.map((t) => [t.id, leafIds(t.layout), t.focusedId])).toEqual(expected.tabs);
  });
});
