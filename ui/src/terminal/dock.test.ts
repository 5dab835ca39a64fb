import {
  addDockTerminal,
  clampDockSize,
  closeDockTerminal,
  closeOtherDockTerminals,
  createTerminalDock,
  dockGridLayout,
  dockOfProject,
  dockTerminalIds,
  reorderDockTerminals,
  selectDockTerminal,
  setDockSide,
  setDockSize,
  updateDockTerminalMeta,
  updateProjectDocks,
  type DockSide,
  type TerminalDock,
} from "./dock";
import type { TerminalEntry } from "./entries";

const entry = (id: string, cwd = "/srv/app"): TerminalEntry => ({ id, path: id, cwd, terminal: true });

function dockWith(ids: string[], active = ids[0], projectPath = "/srv/app"): TerminalDock {
  return createTerminalDock(projectPath, { files: ids.map((id) => entry(id, projectPath)), activeFileId: active });
}

describe("dock size rules", () => {
  it.each<[DockSide, unknown, { width: number; height: number } | undefined, number]>([
    ["bottom", 50, undefined, 88],
    ["bottom", 10_000, { width: 1600, height: 1000 }, 700],
    ["bottom", 10_000, undefined, 560],
    ["bottom", NaN, undefined, 220],
    ["right", NaN, undefined, 360],
    ["left", "300", undefined, 360],
    ["left", 100, undefined, 180],
    ["top", 200.6, undefined, 201],
    ["top", Infinity, undefined, 220],
    ["top", 300, { width: 400, height: 100 }, 88],
    ["right", 5000, { width: 1001, height: 800 }, 700],
  ])("%s %j in %j is %d", (side, size, windowSize, expected) => {
    expect(clampDockSize(side, size, windowSize)).toBe(expected);
  });

  it("limits the size again when the dock changes side", () => {
    const dock = setDockSize(createTerminalDock("/p", { files: [entry("a")], activeFileId: "a" }, "left"), 800);
    expect(dock.size).toBe(800);
    expect(setDockSide(dock, "bottom").size).toBe(560);
    expect(setDockSide(dock, "left")).toBe(dock);
  });
});

describe("dock tabs", () => {
  it.each([
    ["the active middle tab", ["a", "b", "c"], "b", "b", ["a", "c"], "c"],
    ["the active last tab", ["a", "b", "c"], "c", "c", ["a", "b"], "b"],
    ["an inactive tab", ["a", "b", "c"], "a", "c", ["a", "b"], "a"],
  ])("closing %s", (_name, ids, active, closed, left, nextActive) => {
    const next = closeDockTerminal(dockWith(ids, active), closed)!;
    expect(next.pane.files.map((file) => file.id)).toEqual(left);
    expect(next.pane.activeFileId).toBe(nextActive);
  });

  it("removes the dock with its last tab and keeps it for an unknown id", () => {
    expect(closeDockTerminal(dockWith(["a"]), "a")).toBeNull();
    const dock = dockWith(["a"]);
    expect(closeDockTerminal(dock, "zz")).toBe(dock);
  });

  it("adds, selects, reorders and closes others", () => {
    const dock = setDockOpenFalse(dockWith(["a", "b"]));
    const added = addDockTerminal(dock, entry("c"));
    expect([added.open, added.pane.activeFileId, added.pane.files.length]).toEqual([true, "c", 3]);
    expect(selectDockTerminal(added, "c")).toBe(added);
    expect(selectDockTerminal(added, "nope")).toBe(added);
    expect(selectDockTerminal(added, "a").pane.activeFileId).toBe("a");
    expect(reorderDockTerminals(added, 2, 0).pane.files.map((file) => file.id)).toEqual(["c", "a", "b"]);
    expect(reorderDockTerminals(added, 1, 1)).toBe(added);
    expect(closeOtherDockTerminals(added, "b").pane).toEqual({ files: [entry("b")], activeFileId: "b" });
  });

  function setDockOpenFalse(dock: TerminalDock): TerminalDock {
    return { ...dock, open: false };
  }
});

describe("docks of a window", () => {
  const docks = [dockWith(["a", "b"], "a", "/srv/one"), dockWith(["c"], "c", "/srv/two/")];

  it("finds and changes a project's dock by its folder", () => {
    expect(dockOfProject(docks, "/srv/two")).toBe(docks[1]);
    expect(updateProjectDocks(docks, "/srv/two/", () => null)).toEqual([docks[0]]);
    expect(updateProjectDocks(docks, "/srv/none", () => null)).toBe(docks);
    expect(updateProjectDocks(docks, "/srv/one", (dock) => dock)).toBe(docks);
  });

  it("updates a terminal's title in every dock, keeping unchanged docks", () => {
    const next = updateDockTerminalMeta(docks, "c", { title: "build", cwd: "/srv/two/sub" });
    expect(next[0]).toBe(docks[0]);
    expect(next[1].pane.files[0]).toEqual({ id: "c", path: "build", cwd: "/srv/two/sub", terminal: true });
    expect(updateDockTerminalMeta(docks, "c", { title: "c" })).toBe(docks);
    expect(dockTerminalIds(docks)).toEqual(["a", "b", "c"]);
  });
});

describe("dockGridLayout", () => {
  it.each<[DockSide | null, number, string, string, string]>([
    [null, 200, "minmax(0, 1fr)", "minmax(0, 1fr)", '"main"'],
    ["top", 200.4, "200px minmax(0, 1fr)", "minmax(0, 1fr)", '"dock" "main"'],
    ["bottom", 0, "minmax(0, 1fr) 1px", "minmax(0, 1fr)", '"main" "dock"'],
    ["left", 360, "minmax(0, 1fr)", "360px minmax(0, 1fr)", '"dock main"'],
    ["right", 361.5, "minmax(0, 1fr)", "minmax(0, 1fr) 362px", '"main dock"'],
  ])("%s %d", (side, size, rows, columns, areas) => {
    expect(dockGridLayout(side, size)).toEqual({ gridTemplateRows: rows, gridTemplateColumns: columns, gridTemplateAreas: areas });
  });
});
