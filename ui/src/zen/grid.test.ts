import {
  canPlace,
  clampSplit,
  groupChatsByProject,
  initialZenGrid,
  mergeZenChats,
  normalizeZenGrid,
  placeAtSlot,
  placeBeside,
  removeFromZen,
  suggestPlacement,
  zenAddButton,
  zenGridFromRows,
  zenGridOf,
  type ZenChatRow,
  type ZenGrid,
} from "./grid";
import { zenDropSide } from "./drag";

const g = (...rows: string[][]): ZenGrid => ({ columns: rows, overflow: [] });
const full = g(["a", "b"], ["c", "d"]);

describe("zen grid", () => {
  it("normalizes to at most two rows of two distinct chats", () => {
    const cases: Array<[ZenGrid, string[][]]> = [
      [g(["a"], ["b"], ["c"]), [["a"], ["b"]]],
      [g(["a", "b", "c"]), [["a", "b"]]],
      [g(["a", "b"], ["a", "c"]), [["a", "b"], ["c"]]],
      [g(["a"], ["a"], ["b"]), [["a"], ["b"]]],
      [g([], ["a"]), [["a"]]],
      [{ columns: [["a"]], overflow: ["z"] }, [["a"]]],
      [g([], []), []],
    ];
    for (const [input, rows] of cases) {
      const out = normalizeZenGrid(input);
      expect(out, JSON.stringify(input)).toEqual({ columns: rows, overflow: [] });
    }
    expect(normalizeZenGrid(full)).toBe(full);
    expect(zenGridOf(["a", "a", "b", "c"])).toEqual(g(["a"], ["b"]));
    expect(zenGridFromRows([["x", "y", "z"]])).toEqual(g(["x", "y"]));
    expect(initialZenGrid(null, ["w"])).toEqual(g(["w"]));
    expect(initialZenGrid(undefined, []).columns).toEqual([]);
  });

  it("places at slots: append, refuse, replace and swap", () => {
    const cases: Array<[ZenGrid, number, string, ZenGrid | "same"]> = [
      [full, 4, "e", "same"],
      [full, 1, "e", g(["a", "e"], ["c", "d"])],
      [full, 0, "d", g(["d", "b"], ["c", "a"])],
      [full, 2, "c", "same"],
      [g(["a"]), 5, "b", g(["a"], ["b"])],
      [g(["a"]), 5, "a", "same"],
      [g(["a"], ["b"]), 2, "c", g(["a", "c"], ["b"])],
      [g(["a", "b"], ["c"]), 3, "d", g(["a", "b"], ["c", "d"])],
    ];
    for (const [grid, slot, id, want] of cases) {
      const out = placeAtSlot(grid, slot, id);
      if (want === "same") expect(out, `${slot} ${id}`).toBe(grid);
      else expect(out, `${slot} ${id}`).toEqual(want);
    }
  });

  it("places beside and below only where allowed", () => {
    const cases: Array<[ZenGrid, string, "beside" | "below", string, boolean]> = [
      [g(["a"]), "a", "beside", "a", false],
      [g(["a"], ["b"]), "a", "below", "c", false],
      [g(["a"], ["b"]), "a", "below", "b", true],
      [g(["a"], ["b"]), "a", "beside", "c", true],
      [g(["a", "b"]), "a", "beside", "c", false],
      [g(["a", "b"]), "a", "beside", "b", true],
      [g(["a"]), "x", "below", "c", false],
    ];
    for (const [grid, target, where, dragged, ok] of cases) {
      expect(canPlace(grid, target, where, dragged), `${target} ${where} ${dragged}`).toBe(ok);
      const out = placeBeside(grid, dragged, target, where);
      if (!ok) expect(out).toBe(grid);
    }
    expect(placeBeside(g(["a"], ["b"]), "c", "a", "beside")).toEqual(g(["a", "c"], ["b"]));
    expect(placeBeside(g(["a"], ["b"]), "b", "a", "below")).toEqual(g(["a"], ["b"]));
    expect(placeBeside(g(["a", "b"]), "c", "a", "below")).toEqual(g(["a", "b"], ["c"]));
    expect(suggestPlacement(g(["a"]), "a")).toBe("below");
    expect(suggestPlacement(g(["a"], ["b"]), "b")).toBe("beside");
    expect(suggestPlacement(full, "a")).toBeNull();
  });

  it("labels the add button after the next spot, focused pane first", () => {
    const cases: Array<[ZenGrid, string | null, boolean, string, string | null]> = [
      [g(["a"]), "a", false, "Add a chat below", "a"],
      [g(["a"], ["b"]), "b", false, "Add a chat beside", "b"],
      [g(["a", "b"], ["c"]), "a", false, "Add a chat beside", "c"],
      [full, "a", false, "Zen shows four chats at most", null],
      [g(["a"]), "a", true, "Cancel split", null],
    ];
    for (const [grid, focused, pending, label, target] of cases) {
      const add = zenAddButton(grid, focused, pending);
      expect(add.label, JSON.stringify(grid)).toBe(label);
      expect(add.spot?.target ?? null).toBe(target);
    }
    expect(zenAddButton(full, "a", false).disabled).toBe(true);
  });

  it("removes a chat and its emptied row", () => {
    expect(removeFromZen(g(["a"], ["b"]), "a")).toEqual(g(["b"]));
    expect(removeFromZen(g(["a", "b"]), "a")).toEqual(g(["b"]));
    expect(removeFromZen(g(["a"]), "a").columns).toEqual([]);
    const grid = g(["a"]);
    expect(removeFromZen(grid, "x")).toBe(grid);
  });

  it("clamps split shares", () => {
    const cases: Array<[unknown, number]> = [[0.9, 0.8], ["0.9", 0.8], ["abc", 0.5], [0.1, 0.2], [NaN, 0.5], [Infinity, 0.5], ["", 0.5], [0.42, 0.42]];
    for (const [input, want] of cases) expect(clampSplit(input), String(input)).toBe(want);
  });

  it("offers the half under the pointer only where placing is allowed", () => {
    const all = (_t: string, _w: string) => true;
    const onlyBeside = (_t: string, w: string) => w === "beside";
    const cases: Array<[number, number, typeof all, string | null]> = [
      [0.9, 0.6, all, "beside"],
      [0.6, 0.9, all, "below"],
      [0.2, 0.9, all, "below"],
      [0.9, 0.2, all, "beside"],
      [0.3, 0.3, all, null],
      [0.6, 0.9, onlyBeside, "beside"],
      [0.2, 0.9, onlyBeside, null],
    ];
    for (const [fx, fy, test, want] of cases) expect(zenDropSide(fx, fy, "a", test), `${fx},${fy}`).toBe(want);
  });
});

describe("zen chat rows", () => {
  const row = (id: string, patch: Partial<ZenChatRow> = {}): ZenChatRow => ({
    id, cwd: "/p", title: id, harness: "claude", model: "", updatedAt: 0, hidden: false, ...patch,
  });

  it("merges rows by id, drops hidden ids and sorts newest first", () => {
    const merged = mergeZenChats([
      row("a", { updatedAt: 5, title: "old", providerAccountId: "acct" }),
      row("a", { updatedAt: 9, title: "new", status: "working" }),
      row("a", { updatedAt: 1, status: "waiting" }),
      row("b", { updatedAt: 20 }),
      row("c", { updatedAt: 30 }),
      row("c", { hidden: true }),
      row("d", { updatedAt: 2, status: "waiting" }),
    ]);
    expect(merged.map((c) => c.id)).toEqual(["b", "a", "d"]);
    const a = merged[1];
    expect([a.title, a.status, a.providerAccountId]).toEqual(["new", "working", "acct"]);
    expect(merged[2].status).toBe("waiting");
  });

  it("groups by project folder, the folderless last", () => {
    const groups = groupChatsByProject([row("a", { cwd: "/x" }), row("b", { cwd: "~" }), row("c", { cwd: "/y" }), row("d", { cwd: "/x/" }), row("e", { cwd: " " })]);
    expect(groups.map((grp) => [grp.cwd, grp.chats.map((c) => c.id)])).toEqual([
      ["/x", ["a", "d"]],
      ["/y", ["c"]],
      [null, ["b", "e"]],
    ]);
  });
});
