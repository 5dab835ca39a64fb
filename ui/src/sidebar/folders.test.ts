import { beforeEach, describe, expect, it } from "vitest";
import {
  FOLDERS_EVENT,
  FOLDERS_KEY,
  addToFolder,
  createFolder,
  dropOnList,
  folderColor,
  moveProjectFolders,
  placeInFolder,
  pruneFolders,
  readFolders,
  readGroupFlag,
  renameFolder,
  reorderFolders,
  setFolderCustomColor,
  setFolderPaletteColor,
  subscribeFolders,
  writeFolders,
  writeGroupFlag,
  type SessionFolder,
} from "./folders";

const f = (id: string, ids: string[], name = id): SessionFolder => ({ id, name, sessionIds: ids, collapsed: false });

beforeEach(() => localStorage.clear());

describe("folder operations", () => {
  it("creating from sessions of one folder empties and drops it, the new folder first", () => {
    const list = [f("a", ["1", "2"]), f("b", ["3"])];
    const { list: next, id } = createFolder(list, ["1", "2", "2", ""]);
    expect(next.map((x) => x.id)).toEqual([id, "b"]);
    expect(next[0]).toMatchObject({ name: "New folder", sessionIds: ["1", "2"], collapsed: false });
    expect(createFolder(list, [""]).list).toBe(list);
  });

  it("names new folders with the lowest free number", () => {
    const list = [f("a", ["1"], "New folder"), f("b", ["2"], "New folder 3")];
    expect(createFolder(list, ["9"]).list[0].name).toBe("New folder 2");
    expect(createFolder([f("a", ["1"], "New folder"), f("b", ["2"], "New folder 2")], ["9"]).list[0].name).toBe("New folder 3");
  });

  it("keeps one folder per session and returns the same list when nothing changes", () => {
    const list = [f("a", ["1"]), f("b", ["2"])];
    const moved = addToFolder(list, "b", "1");
    expect(moved.map((x) => [x.id, x.sessionIds])).toEqual([["b", ["2", "1"]]]);
    expect(addToFolder(list, "b", "2")).toBe(list);
    expect(addToFolder(list, "zz", "1")).toBe(list);
    expect(renameFolder(list, "a", "  a ")).toBe(list);
    expect(renameFolder(list, "a", "   ")).toBe(list);
    expect(reorderFolders(list, ["a", "b"])).toBe(list);
    expect(reorderFolders(list, ["b", "a"]).map((x) => x.id)).toEqual(["b", "a"]);
    expect(pruneFolders(list, new Set(["1", "2"]))).toBe(list);
    expect(pruneFolders(list, new Set(["2"])).map((x) => x.id)).toEqual(["b"]);
    expect(placeInFolder(list, "3", { name: "  " })).toBe(list);
    expect(placeInFolder(list, "3", { name: " Work " })[0]).toMatchObject({ name: "Work", sessionIds: ["3"] });
  });

  it("keeps palette and custom colours apart", () => {
    const list = [f("a", ["1"])];
    const palette = setFolderPaletteColor(list, "a", 3);
    expect(palette[0]).toMatchObject({ colorIndex: 3 });
    const custom = setFolderCustomColor(palette, "a", "#AABBCC");
    expect(custom[0].customColor).toBe("#aabbcc");
    expect(custom[0].colorIndex).toBeUndefined();
    expect(setFolderCustomColor(custom, "a", "red")).toBe(custom);
    expect(setFolderPaletteColor(custom, "a", 0)[0]).not.toHaveProperty("customColor");
    expect(setFolderPaletteColor(list, "a", 9)).toBe(list);
    expect(folderColor(3, "#00ff00")).toBe("#00ff00");
    expect(folderColor(0, undefined)).toBeNull();
  });

  it("drops on the list as the sidebar asks", () => {
    const list = [f("a", ["1"])];
    const loose = dropOnList(list, "5", { kind: "session", sessionId: "6" });
    expect(loose.created).toBe(true);
    expect(loose.list[0]).toMatchObject({ name: "New folder", sessionIds: ["5", "6"] });
    expect(loose.folderId).toBe(loose.list[0].id);
    const second = dropOnList(loose.list, "7", { kind: "session", sessionId: "8" });
    expect(second.list[0].name).toBe("New folder 2");
    expect(dropOnList(list, "5", { kind: "session", sessionId: "1" }).list[0].sessionIds).toEqual(["1", "5"]);
    expect(dropOnList(list, "1", { kind: "session", sessionId: "1" }).list).toBe(list);
    const collapsed = [{ ...f("a", ["1"]), collapsed: true }];
    expect(dropOnList(collapsed, "2", { kind: "folder", folderId: "a" }).list[0]).toMatchObject({ sessionIds: ["1", "2"], collapsed: false });
  });
});

describe("folder store", () => {
  it("validates what it reads", () => {
    localStorage.setItem(
      FOLDERS_KEY,
      JSON.stringify({
        "/p/": [
          { id: "x", name: "X", sessionIds: ["1", "1", 2, ""], colorIndex: 0 },
          { id: "x", name: "dup", sessionIds: ["3"] },
          { id: "y", name: "  ", sessionIds: ["4"] },
          { id: "z", name: "Z", sessionIds: ["", 5] },
          { id: "w", name: "W", sessionIds: ["6"], collapsed: "true", customColor: "#ABCDEF", colorIndex: 2 },
        ],
        "~": [{ id: "h", name: "H", sessionIds: ["1"] }],
        "/q": "nope",
      }),
    );
    expect(readFolders("/p")).toEqual([
      { id: "x", name: "X", sessionIds: ["1"], collapsed: false },
      { id: "w", name: "W", sessionIds: ["6"], collapsed: false, customColor: "#abcdef" },
    ]);
    expect(readFolders("~")).toEqual([]);
    expect(readFolders("/q")).toEqual([]);
    localStorage.setItem(FOLDERS_KEY, "{not json");
    expect(readFolders("/p")).toEqual([]);
  });

  it("shares folders across a trailing slash but not across letter case, and announces writes", () => {
    const heard: unknown[] = [];
    const off = subscribeFolders("/Work/app", () => heard.push("app"));
    const listener = (e: Event) => heard.push((e as CustomEvent).detail);
    window.addEventListener(FOLDERS_EVENT, listener);
    writeFolders("/Work/app/", [f("a", ["1"])]);
    expect(readFolders("/Work/app")).toHaveLength(1);
    expect(readFolders("/work/app")).toEqual([]);
    expect(heard).toEqual(["app", { cwd: "/Work/app" }]);
    writeFolders("/Work/app", []);
    expect(localStorage.getItem(FOLDERS_KEY)).toBe("{}");
    off();
    window.removeEventListener(FOLDERS_EVENT, listener);
  });

  it("moves a project's folders and flags without overwriting the new folder's", () => {
    writeFolders("/old", [f("a", ["1"])]);
    writeFolders("/taken", [f("t", ["9"])]);
    for (const which of ["pinned", "reminders", "drafts"] as const) writeGroupFlag("/old", which, true);
    moveProjectFolders("/old", "/new");
    expect(readFolders("/new").map((x) => x.id)).toEqual(["a"]);
    expect(readFolders("/old")).toEqual([]);
    for (const which of ["pinned", "reminders", "drafts"] as const) {
      expect(readGroupFlag("/new", which)).toBe(true);
      expect(readGroupFlag("/old", which)).toBe(false);
    }
    writeFolders("/old", [f("b", ["2"])]);
    moveProjectFolders("/old", "/taken");
    expect(readFolders("/taken").map((x) => x.id)).toEqual(["t"]);
    expect(readFolders("/old")).toEqual([]);
  });
});
