import { beforeEach, describe, expect, it } from "vitest";
import {
  projectSlideDirection,
  noteProjectStep,
  takeProjectStep,
  addSlot,
  archiveProject,
  archivedProjects,
  canAddSlot,
  filterSlots,
  makeSlotCurrent,
  mergeSubOrder,
  moveProjectPaths,
  neighbourProject,
  neighbourSlot,
  orderProjects,
  projectStripStart,
  shownSlots,
  stripRailOrder,
  pinnedProjects,
  railOrder,
  readProjectSlots,
  recentProjects,
  removeSlot,
  setRailOrder,
  tidyRailLists,
  togglePinnedProject,
  touchProject,
  PROJECT_PATHS_EVENT,
} from "./memory";

beforeEach(() => localStorage.clear());

describe("recent projects", () => {
  it("the 21st project drops the oldest, which keeps its rail place", () => {
    for (let i = 1; i <= 20; i++) touchProject(`/w/p${i}`, i);
    setRailOrder(["/w/p1", "/w/p5"]);
    const list = touchProject("/w/p21", 21);
    expect(list).toHaveLength(20);
    expect(list[0].path).toBe("/w/p21");
    expect(list.some((e) => e.path === "/w/p1")).toBe(false);
    expect(railOrder()).toEqual(["/w/p1", "/w/p5"]);
  });

  it("a trailing slash or another drive-letter case is the same project", () => {
    touchProject("/w/app", 1);
    touchProject("/w/app/", 2);
    touchProject("C:\\Code\\x", 3);
    const list = touchProject("c:/Code/x/", 4);
    expect(list.map((e) => e.path)).toEqual(["c:/Code/x", "/w/app"]);
    // Other letter case on this system is another folder.
    expect(touchProject("/W/app", 5).map((e) => e.path)).toEqual(["/W/app", "c:/Code/x", "/w/app"]);
  });

  it("\"~\" is never recorded and malformed stored entries are dropped", () => {
    localStorage.setItem("orvex.recentProjects", JSON.stringify([{ path: "/a", openedAt: "x" }, { path: 3 }, "b", { path: "/c", openedAt: 7 }]));
    expect(recentProjects()).toEqual([{ path: "/a", openedAt: 0 }, { path: "/c", openedAt: 7 }]);
    expect(touchProject("~")).toHaveLength(2);
    localStorage.setItem("orvex.recentProjects", "{not json");
    expect(recentProjects()).toEqual([]);
  });

  it("touching an archived project restores it; archiving forgets it", () => {
    touchProject("/w/a", 1);
    togglePinnedProject("/w/a");
    archiveProject("/w/a", 5);
    expect(recentProjects()).toEqual([]);
    expect(pinnedProjects()).toEqual([]);
    expect(archivedProjects()).toEqual([{ path: "/w/a", archivedAt: 5 }]);
    archiveProject("~");
    expect(archivedProjects()).toHaveLength(1);
    touchProject("/w/a", 6);
    expect(archivedProjects()).toEqual([]);
  });
});

describe("rail order", () => {
  it("orders pinned first, then rail order, then newest", () => {
    const recent = [
      { path: "/a", openedAt: 1 },
      { path: "/b", openedAt: 3 },
      { path: "/c", openedAt: 2 },
      { path: "~", openedAt: 9 },
    ];
    const { pinned, others } = orderProjects(recent, "/d", ["/c"], ["/a"], 10);
    expect(pinned.map((e) => e.path)).toEqual(["/a"]);
    expect(others.map((e) => e.path)).toEqual(["/c", "/d", "/b"]);
  });

  it("a reordered sub-list fills its members' places in the full order", () => {
    expect(mergeSubOrder(["/a", "/x", "/b", "/y", "/c"], ["/c", "/a", "/b"])).toEqual(["/c", "/x", "/a", "/y", "/b"]);
    expect(mergeSubOrder(["/a"], ["/n", "/a"])).toEqual(["/n", "/a"]);
  });

  it("a move carries every list and announces it; pins of forgotten projects go", () => {
    touchProject("/old", 1);
    setRailOrder(["/old", "/k"]);
    togglePinnedProject("/old");
    let events = 0;
    window.addEventListener(PROJECT_PATHS_EVENT, () => events++);
    moveProjectPaths("/old/", "/new");
    expect(recentProjects()[0].path).toBe("/new");
    expect(railOrder()).toEqual(["/new", "/k"]);
    expect(pinnedProjects()).toEqual(["/new"]);
    expect(events).toBeGreaterThan(0);
    localStorage.setItem("orvex.projectRailPinned", JSON.stringify(["/new", "/gone"]));
    tidyRailLists();
    expect(pinnedProjects()).toEqual(["/new"]);
  });
});

describe("project slots", () => {
  it("closing the only slot does nothing; four slots allow no more", () => {
    let slots = makeSlotCurrent({ paths: [], active: 0 }, "/a");
    expect(removeSlot(slots, "/a")).toBe(slots);
    for (const p of ["/b", "/c", "/d"]) slots = addSlot(slots, p);
    expect(slots).toEqual({ paths: ["/a", "/b", "/c", "/d"], active: 3 });
    expect(canAddSlot(slots)).toBe(false);
    expect(addSlot(slots, "/e")).toBe(slots);
    expect(addSlot(slots, "/b").active).toBe(1);
  });

  it("make current replaces the active slot; removal keeps the active project", () => {
    const slots = { paths: ["/a", "/b", "/c"], active: 2 };
    expect(makeSlotCurrent(slots, "/z")).toEqual({ paths: ["/a", "/b", "/z"], active: 2 });
    expect(removeSlot(slots, "/a")).toEqual({ paths: ["/b", "/c"], active: 1 });
    expect(neighbourSlot(slots, "/c")).toBe("/b");
    expect(neighbourSlot(slots, "/a")).toBe("/b");
    expect(filterSlots(slots, (p) => p !== "/b")).toEqual({ paths: ["/a", "/c"], active: 1 });
  });

  it("shows the slots of known projects with the current one current", () => {
    const slots = { paths: ["/a", "/gone", "/b"], active: 0 };
    expect(shownSlots(slots, "/b", ["/a", "/b"])).toEqual({ paths: ["/a", "/b"], active: 1 });
    expect(shownSlots(slots, "/new", ["/a", "/b"])).toEqual({ paths: ["/new", "/b"], active: 0 });
    expect(shownSlots({ paths: [], active: 0 }, "~", [])).toEqual({ paths: [], active: 0 });
  });

  it("reads only valid stored slots", () => {
    localStorage.setItem("orvex.insetProjectSlots.v1", JSON.stringify({ paths: ["/a", "/b", "/c", "/d", "/e"], active: 9 }));
    expect(readProjectSlots()).toEqual({ paths: ["/a", "/b", "/c", "/d"], active: 3 });
    localStorage.setItem("orvex.insetProjectSlots.v1", JSON.stringify({ paths: ["/a", 2], active: 0 }));
    expect(readProjectSlots()).toEqual({ paths: [], active: 0 });
  });
});

describe("project strip", () => {
  it.each([
    // count, current, start, expected start
    [3, 2, 0, 0],
    [10, 7, 0, 3],
    [10, 1, 4, 1],
    [10, 5, 3, 3],
    [10, -1, 9, 5],
    [10, 9, 0, 5],
  ])("%d projects, current %d, window at %d starts at %d", (count, current, start, out) => {
    expect(projectStripStart(count, current, start)).toBe(out);
  });

  it("gives the strip's list as the rail order only when the order lacks one of its projects", () => {
    expect(stripRailOrder(["/a", "/b"], ["/b", "/a"])).toBeNull();
    expect(stripRailOrder(["/a"], ["/a", "/b/"])).toEqual(["/a", "/b/"]);
    expect(stripRailOrder(["/a/"], ["/a"])).toBeNull();
  });

  it("steps to the neighbouring project with wrap-around", () => {
    const order = ["/a", "/b", "/c"];
    expect(neighbourProject(order, "/b", 1)).toBe("/c");
    expect(neighbourProject(order, "/c", 1)).toBe("/a");
    expect(neighbourProject(order, "/a", -1)).toBe("/c");
    expect(neighbourProject(order, "/x", -1)).toBe("/c");
    expect(neighbourProject(["/a"], "/a", 1)).toBeNull();
  });
});

describe("the session list's slide between projects", () => {
  const lists = { slots: ["/b", "/d"], strip: ["/a", "/b", "/c", "/d"] };
  it.each([
    ["later in the slots", "/b", "/d", undefined, 1],
    ["earlier in the slots", "/d", "/b", undefined, -1],
    ["not both slots: the strip decides", "/c", "/a", undefined, -1],
    ["a trailing slash is the same project", "/a/", "/c", undefined, 1],
    ["a swipe's step wins", "/b", "/d", { step: -1, swipe: true }, -1],
    ["a project in neither list: no slide", "/b", "/z", { step: 1, swipe: true }, 0],
  ])("%s", (_name, from, to, given, expected) => {
    expect(projectSlideDirection(from, to, lists, given)).toBe(expected);
  });

  it("a project step's direction wins over the order, for its own change only", () => {
    const slide = (from: string, to: string) => {
      const step = takeProjectStep(to);
      return projectSlideDirection(from, to, lists, step ? { step, swipe: false } : undefined);
    };
    noteProjectStep("/a", 1); // "Next" wrapping from the last project to the first
    expect(slide("/d", "/a")).toBe(1);
    expect(slide("/a", "/d")).toBe(1);
    noteProjectStep("/a", -1);
    expect(slide("/b", "/d")).toBe(1); // a change elsewhere ignores the note and forgets it
    expect(slide("/d", "/a")).toBe(-1);
  });
});
