import { describe, expect, it } from "vitest";
import { appViewOfTabId, appViewTabId, isSpecialTabId, mergeStripOrder, orderedItems, orvoOfTabId, orvoTabId, reorderAmong, stripNeighbour } from "./strip";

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
