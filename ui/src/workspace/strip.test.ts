import { describe, expect, it } from "vitest";
import { appViewOfTabId, appViewTabId, cycledItem, insetClosePlan, isSpecialTabId, itemAt, mergeStripOrder, orderedItems, orvoOfTabId, orvoTabId, reorderAmong, stripCloseMany, stripNeighbour, withoutLoneBlankTab } from "./strip";

describe("strip tab ids", () => {
  it.each([
    ["app-view:search", "search", null, true],
    ["app-view:browser", "browser", null, true],
    ["app-view:settings", null, null, false],
    ["app-view:", null, null, false],
    ["orvo:o1", null, "o1", true],
    ["orvo:", null, null, false],
    ["tab-1", null, null, false],
  ])("%s", (id, view, orvo, special) => {
    expect(appViewOfTabId(id)).toBe(view);
    expect(orvoOfTabId(id)).toBe(orvo);
    expect(isSpecialTabId(id)).toBe(special);
  });
  it("builds the ids", () => {
    expect(appViewTabId("notes")).toBe("app-view:notes");
    expect(orvoTabId("lead")).toBe("orvo:lead");
  });
});

describe("strip order", () => {
  it.each([
    { remembered: ["a", "b", "c"], current: ["c", "b", "a"], out: ["a", "b", "c"], same: true },
    { remembered: ["a", "b", "c"], current: ["a", "c"], out: ["a", "c"], same: false },
    { remembered: ["b", "a"], current: ["a", "b", "app-view:search", "c"], out: ["b", "a", "app-view:search", "c"], same: false },
    { remembered: [], current: ["x"], out: ["x"], same: false },
  ])("merges $remembered with $current", ({ remembered, current, out, same }) => {
    const merged = mergeStripOrder(remembered, current);
    expect(merged).toEqual(out);
    expect(merged === remembered).toBe(same);
  });

  it("reorders the listed ids among themselves and keeps the others in place", () => {
    const order = ["a", "app-view:search", "b", "c"];
    expect(reorderAmong(order, ["c", "a", "b"])).toEqual(["c", "app-view:search", "a", "b"]);
    expect(reorderAmong(order, ["a", "b", "c"])).toBe(order);
  });

  it.each([
    [["a", "b", "c"], "b", "c"],
    [["a", "b", "c"], "c", "b"],
    [["a"], "a", null],
    [["a"], "x", null],
  ])("the neighbour of %j's %s is %s", (order, id, next) => {
    expect(stripNeighbour(order, id)).toBe(next);
  });

  it("orders items and drops ids with no item", () => {
    expect(orderedItems(["b", "gone", "a"], [{ id: "a" }, { id: "b" }]).map((t) => t.id)).toEqual(["b", "a"]);
  });
});

describe("the inset strip's close and cycle rules", () => {
  const order = ["t1", "app-view:search", "t2", "t3"];
  it.each([
    ["a tab that is not the active tab only goes", "t2", "t1", "t3", { kind: "none" }],
    ["an app view active: the view stays", "app-view:search", "t1", "t1", { kind: "keep-view" }],
    ["the neighbour after it is an app view", "t1", "t1", "t1", { kind: "select", id: "app-view:search" }],
    ["the neighbour after it is a workspace tab", "t2", "t2", "t2", { kind: "select", id: "t3" }],
    ["the last item selects the one before it", "t3", "t3", "t3", { kind: "select", id: "t2" }],
  ])("%s", (_name, activeItem, activeTab, closed, plan) => {
    expect(insetClosePlan(order, activeItem, activeTab, closed)).toEqual(plan);
  });
  it("no neighbour activates the next tab", () => {
    expect(insetClosePlan(["t1"], "t1", "t1", "t1")).toEqual({ kind: "next" });
  });
  it("cycles with wrap-around and picks by index (-1 the last)", () => {
    expect(cycledItem(order, "t3", 1)).toBe("t1");
    expect(cycledItem(order, "t1", -1)).toBe("t3");
    expect(cycledItem(order, "t1", 1)).toBe("app-view:search");
    expect(cycledItem([], "t1", 1)).toBeNull();
    expect(itemAt(order, -1)).toBe("t3");
    expect(itemAt(order, 1)).toBe("app-view:search");
    expect(itemAt(order, 9)).toBeNull();
  });
});

describe("the lone blank tab", () => {
  const item = (id: string, blank = false) => ({ id, blank });
  it.each<[string, ReturnType<typeof item>[], string, string[]]>([
    ["left out while an orvo is active", [item("t1", true), item("orvo:o1")], "orvo:o1", ["orvo:o1"]],
    ["left out while an app view is active", [item("app-view:notes"), item("t1", true)], "app-view:notes", ["app-view:notes"]],
    ["shown while it is the active item", [item("t1", true), item("orvo:o1")], "t1", ["t1", "orvo:o1"]],
    ["shown when it holds something", [item("t1"), item("orvo:o1")], "orvo:o1", ["t1", "orvo:o1"]],
    ["shown when it is not alone", [item("t1", true), item("t2", true), item("orvo:o1")], "orvo:o1", ["t1", "t2", "orvo:o1"]],
  ])("%s", (_name, items, active, expected) => {
    expect(withoutLoneBlankTab(items, active).map((t) => t.id)).toEqual(expected);
  });
});

describe("closing several strip items", () => {
  const order = ["t1", "app-view:whiteboard", "t2", "orvo:o1"];
  it.each([
    ["others of a workspace tab: the views and the other tab; the kept tab is selected", order, "t1", "orvo:o1", { views: ["app-view:whiteboard", "orvo:o1"], tabs: ["t2"], everyTab: false, next: "t1" }],
    ["others of an orvo tab: every workspace tab, the orvo stays shown", order, "orvo:o1", "orvo:o1", { views: ["app-view:whiteboard"], tabs: ["t1", "t2"], everyTab: true, next: null }],
    ["others of an orvo tab while a workspace tab is active: the orvo is selected", order, "orvo:o1", "t2", { views: ["app-view:whiteboard"], tabs: ["t1", "t2"], everyTab: true, next: "orvo:o1" }],
    ["to the right of t2: only the orvo, nothing selected", ["orvo:o1"], "t2", "t1", { views: ["orvo:o1"], tabs: [], everyTab: false, next: null }],
  ])("%s", (_name, ids, keep, active, plan) => {
    expect(stripCloseMany(order, ids, keep, active)).toEqual(plan);
  });
  it("ignores ids that are not in the strip and never closes the kept item", () => {
    expect(stripCloseMany(order, ["gone", "t1", "t2"], "t1", "t1")).toEqual({ views: [], tabs: ["t2"], everyTab: false, next: null });
  });
});
