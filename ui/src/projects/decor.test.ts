import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  DECOR_KEY_VERSION,
  GROUP_COLOURS,
  colourForName,
  projectDecor,
  readDecorMaps,
  rekeyDecorMaps,
  resetDecorRekeyForTests,
  setProjectCustomColor,
  setProjectLabel,
  setProjectPaletteColor,
  forgetProjectDecor,
  moveProjectDecor,
} from "./decor";
import {
  createProjectGroup,
  deleteProjectGroup,
  assignProject,
  groupOfProject,
  insertTabAfter,
  nextGroupName,
  readGroupAssignments,
  readProjectGroups,
  groupFolders,
  reorderGroupedTabs,
  writeProjectGroups,
} from "./groups";
import { framePath, mascotForText, MASCOT_NAMES, mascotPaths } from "./mascots";

beforeEach(() => {
  localStorage.clear();
  resetDecorRekeyForTests();
  localStorage.setItem(DECOR_KEY_VERSION, "2");
});

describe("colours and mascots", () => {
  it("hashes texts to palette colours 1..8 and mascots, stably", () => {
    // h = 97 for "a": 97 % 8 = 1 -> index 2.
    expect(colourForName("a")).toBe(GROUP_COLOURS[2]);
    expect(colourForName("")).toBe(GROUP_COLOURS[1]);
    for (const name of ["orvex", "app", "x".repeat(500)]) expect(GROUP_COLOURS.indexOf(colourForName(name) as never)).toBeGreaterThan(0);
    expect(mascotForText("a")).toBe(MASCOT_NAMES[97 % 10]);
    expect(projectDecor("/w/app").color).toBe(colourForName("app"));
  });

  it("draws one segment per run of filled cells", () => {
    expect(framePath(["##.#....", "........"])).toBe("M0 0h2v1h-2zM3 0h1v1h-1z");
    for (const name of MASCOT_NAMES) expect(mascotPaths(name).rest).toMatch(/^(M\d \dh\dv1h-\dz)+$/);
  });

  it("a custom colour and a palette colour exclude each other", () => {
    setProjectCustomColor("/w/app", "#AABBCC");
    expect(projectDecor("/w/app")).toMatchObject({ color: "#aabbcc", paletteIndex: null, customColor: "#aabbcc" });
    setProjectPaletteColor("/w/app", 4);
    expect(readDecorMaps().customColors).toEqual({});
    expect(projectDecor("/w/app")).toMatchObject({ color: GROUP_COLOURS[4], paletteIndex: 4 });
    setProjectCustomColor("/w/app", "#010203");
    expect(readDecorMaps().colors).toEqual({});
    setProjectCustomColor("/w/app", "red");
    expect(readDecorMaps().customColors).toEqual({});
  });

  it("labels trim, empty restores the folder name; forget and move carry every map", () => {
    setProjectLabel("/w/app", "  Front end ");
    expect(projectDecor("/w/app").label).toBe("Front end");
    moveProjectDecor("/w/app", "/w/web");
    expect(projectDecor("/w/web").label).toBe("Front end");
    expect(projectDecor("/w/app").label).toBe("app");
    forgetProjectDecor("/w/web");
    expect(readDecorMaps().labels).toEqual({});
  });

  it("a failed write keeps the maps and raises no event", () => {
    const events = vi.fn();
    window.addEventListener("orvex:tab-group-labels-changed", events);
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    expect(setProjectLabel("/w/app", "X")).toBe(false);
    spy.mockRestore();
    expect(readDecorMaps().labels).toEqual({});
    expect(events).not.toHaveBeenCalled();
  });
});

describe("re-keying name-keyed maps", () => {
  it("copies a name's label to every same-name project, then marks version 2", () => {
    localStorage.removeItem(DECOR_KEY_VERSION);
    localStorage.setItem("orvex:tab-group:labels", JSON.stringify({ app: "Mine", "/keep/me": "K", bad: 3 }));
    rekeyDecorMaps(["/w/app", "/v/app", "/w/other"]);
    expect(readDecorMaps().labels).toEqual({ "/w/app": "Mine", "/v/app": "Mine", "/keep/me": "K" });
    expect(localStorage.getItem(DECOR_KEY_VERSION)).toBe("2");
  });

  it("leaves the version unwritten while a bare name matches no project", () => {
    localStorage.removeItem(DECOR_KEY_VERSION);
    localStorage.setItem("orvex:tab-group:colors", JSON.stringify({ lost: "3" }));
    rekeyDecorMaps(["/w/app"]);
    expect(localStorage.getItem(DECOR_KEY_VERSION)).toBeNull();
  });
});

describe("project groups", () => {
  it("names new groups and ungroups projects of a deleted group", () => {
    const a = createProjectGroup()!;
    const b = createProjectGroup()!;
    expect([a.name, b.name]).toEqual(["New group", "New group 2"]);
    expect(nextGroupName([{ id: "1", name: "new GROUP", collapsed: false }, { id: "3", name: "New group 3", collapsed: false }])).toBe("New group 2");
    assignProject("/w/app", a.id);
    expect(assignProject("/w/x", "unknown")).toBe(false);
    expect(groupOfProject("/w/app")?.id).toBe(a.id);
    deleteProjectGroup(a.id);
    expect(groupOfProject("/w/app")).toBeNull();
    expect(readGroupAssignments()).toEqual({});
  });

  it("drops invalid and repeated groups on read", () => {
    localStorage.setItem(
      "orvex.projectGroups",
      JSON.stringify([{ id: "g", name: " G ", collapsed: "yes", colorIndex: 12, customColor: "#ABCDEF" }, { id: "g", name: "dup" }, { id: "", name: "x" }, { id: "h" }]),
    );
    expect(readProjectGroups()).toEqual([{ id: "g", name: "G", collapsed: false, customColor: "#abcdef" }]);
    writeProjectGroups([{ id: "z", name: "Z", collapsed: true, colorIndex: 3 }]);
    expect(readProjectGroups()).toEqual([{ id: "z", name: "Z", collapsed: true, colorIndex: 3 }]);
  });

  it("gives each group's folders to the features that look across projects", () => {
    const g = createProjectGroup()!;
    assignProject("/w/mono", g.id);
    assignProject("/z/mate", g.id);
    expect(groupFolders(["/w", "/w/mono", "/z/mate"])).toEqual([["/w/mono", "/z/mate"]]);
  });
});

describe("tab groups", () => {
  const t = (id: string, groupId?: string) => (groupId ? { id, groupId } : { id });
  const keys: Record<string, string> = { a: "/p", b: "/p", c: "/q", d: "/p" };
  const keyOf = (tab: { id: string }) => keys[tab.id];

  it("a new tab joins its neighbour's group when of the same project", () => {
    expect(insertTabAfter([t("a", "g"), t("b", "g")], "a", t("d"), keyOf)[1]).toEqual({ id: "d", groupId: "g" });
    expect(insertTabAfter([t("a", "g"), t("b", "g")], "a", t("c"), keyOf)[1]).toEqual({ id: "c" });
    expect(insertTabAfter([t("a")], "missing", t("c")).map((x) => x.id)).toEqual(["a", "c"]);
  });

  it("a tab dropped inside a foreign group's run leaves the run", () => {
    const tabs = [t("c"), t("a", "g"), t("b", "g")];
    const next = reorderGroupedTabs(tabs, ["a", "c", "b"], "c", keyOf);
    expect(next.map((x) => x.id)).toEqual(["a", "b", "c"]);
    expect(next[2]).toEqual({ id: "c" });
    expect(reorderGroupedTabs(tabs, ["a", "d"], "a", keyOf)).toBe(tabs);
    const joined = reorderGroupedTabs([t("d"), t("a", "g"), t("b", "g")], ["a", "d", "b"], "d", keyOf);
    expect(joined[1]).toEqual({ id: "d", groupId: "g" });
  });
});
