import {
  addToFocus,
  EMPTY_FOCUS_GRID,
  focusCapacity,
  focusEdgeAt,
  FOCUS_GRID_KEY,
  keepOnlyInFocus,
  loadFocusGrid,
  moveToEdge,
  nextFocusAfterRemoval,
  parseFocusLayout,
  removeFromFocus,
  reorderFocus,
  resizeColumns,
  resizeRows,
  validateFocusGrid,
  visibleSplit,
  type FocusGrid,
} from "./grid";

const build = (ids: string[]): FocusGrid => ids.reduce(addToFocus, EMPTY_FOCUS_GRID);

describe("the Focus grid", () => {
  it("opens four columns, then stacks, then overflows; removal repacks by the add rule", () => {
    expect(build(["a", "b", "c", "d", "e"]).columns).toEqual([["a", "e"], ["b"], ["c"], ["d"]]);
    const nine = build(["a", "b", "c", "d", "e", "f", "g", "h", "i"]);
    expect(nine).toEqual({ columns: [["a", "e"], ["b", "f"], ["c", "g"], ["d", "h"]], overflow: ["i"] });
    expect(addToFocus(nine, "a")).toBe(nine);
    // Its column kept a chat: the overflow chat joins the first column with room.
    expect(removeFromFocus(nine, "a")).toEqual({ columns: [["e", "i"], ["b", "f"], ["c", "g"], ["d", "h"]], overflow: [] });
    expect(removeFromFocus(build(["a", "b", "c", "d", "i"]), "b")).toEqual({ columns: [["a", "i"], ["c"], ["d"]], overflow: [] });
    const lone = { columns: [["a"], ["b"], ["c"], ["d"]], overflow: ["x"] };
    expect(removeFromFocus(lone, "b")).toEqual({ columns: [["a"], ["c"], ["d"], ["x"]], overflow: [] });
    expect(removeFromFocus(nine, "zz")).toBe(nine);
    expect(keepOnlyInFocus(nine, (id) => id !== "b" && id !== "f")).toEqual({ columns: [["a", "e"], ["c", "g"], ["d", "h"], ["i"]], overflow: [] });
    expect(reorderFocus(build(["a", "b", "c"]), ["c", "a"]).columns).toEqual([["c"], ["b"], ["a"]]);
  });

  it("moves to an edge only where the columns and the column allow it; the middle swaps", () => {
    const four = build(["a", "b", "c", "d"]);
    expect(moveToEdge(four, "a", "b", "right", 4)).toBeNull();
    expect(moveToEdge(four, "a", "b", "right", 6)?.columns).toEqual([["b"], ["a"], ["c"], ["d"]]);
    expect(moveToEdge(four, "a", "c", "bottom")?.columns).toEqual([["b"], ["c", "a"], ["d"]]);
    const full = build(["a", "b", "c", "d", "e"]);
    expect(moveToEdge(full, "b", "a", "top")).toBeNull();
    expect(moveToEdge(full, "b", "e", "center")?.columns).toEqual([["a", "b"], ["e"], ["c"], ["d"]]);
    expect(moveToEdge(full, "a", "a", "center")).toBeNull();
  });

  it("aims a drop at the nearest side, or the middle past a quarter", () => {
    const cases: [number, number, string][] = [[0.1, 0.5, "left"], [0.9, 0.5, "right"], [0.5, 0.05, "top"], [0.5, 0.8, "bottom"], [0.5, 0.5, "center"], [0.2, 0.2, "left"], [0.3, 0.7, "center"]];
    for (const [x, y, edge] of cases) expect(focusEdgeAt(x, y), `${x},${y}`).toBe(edge);
  });

  it("fits 1, 2, or min(6, max(4, width / 300)) columns", () => {
    const cases: [number, number][] = [[699, 1], [700, 2], [1099, 2], [1100, 4], [1500, 5], [2400, 6]];
    for (const [width, n] of cases) expect(focusCapacity(width), String(width)).toBe(n);
    expect(visibleSplit(build(["a", "b", "c", "d", "e"]), 1)).toEqual({ visible: [["a", "e"]], hidden: ["b", "c", "d"] });
  });

  it("rebuilds a stored grid with broken limits and drops one of the wrong shape", () => {
    expect(validateFocusGrid({ columns: [["a", "b", "c"]] })).toEqual({ columns: [["a"], ["b"], ["c"]], overflow: [] });
    expect(validateFocusGrid({ columns: [["a"], ["a"]] })).toEqual({ columns: [["a"]], overflow: [] });
    expect(validateFocusGrid({ columns: [["a"]], overflow: [3] })).toEqual(EMPTY_FOCUS_GRID);
    expect(validateFocusGrid("x")).toEqual(EMPTY_FOCUS_GRID);
    const sound = { columns: [["a", "b"]], overflow: [] };
    expect(validateFocusGrid(sound)).toEqual(sound);
    localStorage.setItem(FOCUS_GRID_KEY, "{broken");
    expect(loadFocusGrid()).toEqual(EMPTY_FOCUS_GRID);
  });

  it("focuses the nearest chat of the same project after a removal", () => {
    const grid = build(["a", "b", "c", "d"]);
    const folders: Record<string, string> = { a: "/p", b: "/q", c: "/p/", d: "/q" };
    expect(nextFocusAfterRemoval(grid, "a", (id) => folders[id])).toBe("c");
    expect(nextFocusAfterRemoval(grid, "b", (id) => folders[id])).toBe("d");
    expect(nextFocusAfterRemoval(build(["a", "b", "c"]), "b", () => null)).toBe("a");
  });
});

describe("the Focus layout", () => {
  it("keeps 32 sizes, reads only sound numbers and clamps the sashes", () => {
    let layout = parseFocusLayout(null);
    for (let i = 0; i < 33; i++) layout = resizeRows(layout, [`c${i}`], 0.3, 0.2);
    expect(Object.keys(layout.splits)).toHaveLength(32);
    expect(layout.splits.c0).toBeUndefined();
    expect(parseFocusLayout(JSON.stringify({ widths: { a: 2, b: -1, c: "x" }, splits: { a: 1, b: 0.4 } }))).toEqual({ widths: { a: 2 }, splits: { b: 0.4 } });
    expect(parseFocusLayout("nope")).toEqual({ widths: {}, splits: {} });
    const cols = [["a"], ["b"]];
    const wide = resizeColumns(parseFocusLayout(null), cols, 0, 0.52, 0.1);
    expect(wide.widths.a).toBeCloseTo(0.52);
    expect(resizeColumns(wide, cols, 0, 0.99, 0.1).widths.a).toBeCloseTo(0.9);
    expect(resizeRows(parseFocusLayout(null), ["a", "b"], 0.05, 0.2).splits.a).toBeCloseTo(0.2);
  });
});
