import { harnessLabel } from "../harness/types";
import { addToFocus, bringIntoView, EMPTY_FOCUS_GRID, focusGroups, moveWithinGroup, restrictToGroup, type FocusGrid } from "./grid";
import { continueItems, focusStatusTag, groupDot, groupTooltip, type FocusCard, type FocusChat } from "./status";

const build = (ids: string[]): FocusGrid => ids.reduce(addToFocus, EMPTY_FOCUS_GRID);
const folders: Record<string, string> = { a1: "/p/a", a2: "/p/a", a3: "/p/a", b1: "/p/b", b2: "/p/b", x: "" };
const folderOf = (id: string) => folders[id] ?? null;

describe("Focus project groups", () => {
  it("groups by project in order of first appearance, unknown folders under the empty key", () => {
    const grid = build(["b1", "a1", "x", "b2", "a2"]);
    expect(focusGroups(grid, folderOf).map((g) => [g.key === "" ? "" : g.cwd, g.ids])).toEqual([
      ["/p/b", ["b1", "b2"]],
      ["/p/a", ["a2", "a1"]],
      ["", ["x"]],
    ]);
    // b1 and a2 share the first column.
    expect(restrictToGroup(grid, ["a1", "a2"])).toEqual({ columns: [["a2"], ["a1"]], overflow: [] });
  });

  it("moves within a group and rebuilds the whole grid around it", () => {
    // b1 | a1 | b2 | a2 ; the group a: [a1] [a2]
    const grid = build(["b1", "a1", "b2", "a2"]);
    const group = ["a1", "a2"];
    // a2 below a1: the group's columns become [a1, a2]; the other group's columns stay around it.
    expect(moveWithinGroup(grid, group, "a2", "a1", "bottom")).toEqual({ columns: [["b1"], ["a1", "a2"], ["b2"]], overflow: [] });
    // The middle swaps in the full grid.
    expect(moveWithinGroup(grid, group, "a2", "a1", "center")).toEqual({ columns: [["b1"], ["a2"], ["b2"], ["a1"]], overflow: [] });
    // The group's own limits refuse: a column edge at a capacity of 2 columns (the group holds 2).
    expect(moveWithinGroup(grid, group, "a2", "a1", "left", 2)).toBeNull();
    // The group's columns come together where its first column stood.
    expect(moveWithinGroup(grid, group, "a2", "a1", "left", 4)).toEqual({ columns: [["b1"], ["a2"], ["a1"], ["b2"]], overflow: [] });
  });

  it("brings a hidden chat into view by swapping it with the focused or the first shown chat", () => {
    const grid = build(["a", "b", "c"]);
    expect(bringIntoView(grid, "c", "b", 2).columns).toEqual([["a"], ["c"], ["b"]]);
    expect(bringIntoView(grid, "c", "zz", 2).columns).toEqual([["c"], ["b"], ["a"]]);
    expect(bringIntoView(grid, "a", "b", 2)).toBe(grid);
  });
});

const card = (over: Partial<FocusCard>): FocusCard => ({
  sessionId: "s",
  runId: "r",
  harness: "claude",
  title: `${harnessLabel("claude")}: Fix it`,
  cwd: "/p/a",
  status: "done",
  lane: "done",
  tag: { label: "Done", tone: "done" },
  updatedAt: 1,
  ...over,
});

describe("Focus chat status", () => {
  it("puts the session's own need and work before the board card's tag", () => {
    const approval = { blocks: [{ role: "tool", approval: { decided: false } }] };
    expect(focusStatusTag(approval, card({}))?.label).toBe("Permission");
    expect(focusStatusTag({ ...approval, worktreeRemoved: true }, card({}))?.label).toBe("Done");
    expect(focusStatusTag({ blocks: [], pendingQuestion: {} }, undefined)?.label).toBe("Question");
    expect(focusStatusTag({ blocks: [], busy: true }, undefined)).toEqual({ label: "Working…", tone: "working" });
    expect(focusStatusTag({ blocks: [] }, card({ status: "in_progress" }))).toBeNull();
    expect(focusStatusTag({ blocks: [] }, card({ reason: "All tests pass" }))).toEqual({ label: "Done", tone: "done", reason: "All tests pass" });
  });

  it("describes a project group by its chats", () => {
    const chat = (tag: FocusChat["tag"]): FocusChat => ({ id: "c", title: "", cwd: "/p/a", loaded: true, tag, paneStatus: "idle" });
    const working = chat({ label: "Working…", tone: "working" });
    const done = chat({ label: "Done", tone: "done" });
    const asking = chat({ label: "Question", tone: "attention" });
    expect(groupDot([working, done])).toBeNull();
    expect(groupDot([done])).toBe("done");
    expect(groupDot([working, asking])).toBe("attention");
    expect(groupTooltip("a", [done])).toBe("a, 1 chat, done");
    expect(groupTooltip("a", [working, asking])).toBe("a, 2 chats, working, needs attention");
  });

  it("offers to continue the latest shown card of chats not in Focus, by lane, newest first", () => {
    const cards = [
      card({ sessionId: "old", updatedAt: 1, lane: "done" }),
      card({ sessionId: "old", updatedAt: 5, lane: "needs_attention", runId: "r2" }),
      card({ sessionId: "new", updatedAt: 9, lane: "done" }),
      card({ sessionId: "draft", updatedAt: 7, lane: "draft" }),
      card({ sessionId: "hidden", updatedAt: 8, hiddenRunId: "r" }),
      card({ sessionId: "working", updatedAt: 8, lane: "in_progress" }),
      card({ sessionId: "shown", updatedAt: 8 }),
    ];
    const items = continueItems(cards, new Set(["shown"]));
    expect(items.map((i) => [i.id, i.group])).toEqual([
      ["old", "Needs attention"],
      ["new", "Done"],
      ["draft", "Draft"],
    ]);
    expect(items[0].label).toBe("Fix it");
  });
});
