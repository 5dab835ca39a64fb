import { describe, expect, it } from "vitest";
import { foldersOnTheWay, pastesIntoItself, rebaseOne, rebaseSet, targetFolder } from "./explorer";
import { nestedRepoTints } from "./ExplorerTree";
import { pathKey } from "../lib/paths";
import { GROUP_COLOURS, groupColorStyle } from "../projects";

describe("explorer path rules", () => {
  it("puts creations into the root, a folder, or a file's parent", () => {
    expect(targetFolder("/p", null)).toBe("/p");
    expect(targetFolder("/p", "/p")).toBe("/p");
    expect(targetFolder("/p", "/p/src/a.ts")).toBe("/p/src");
  });

  it("lists the folders on the way to a nested name", () => {
    expect(foldersOnTheWay("/p", "a/b/c.txt")).toEqual(["/p", "/p/a", "/p/a/b"]);
    expect(foldersOnTheWay("/p", "docs")).toEqual(["/p"]);
  });

  it("refuses a folder pasted into itself or below it, never a file", () => {
    expect(pastesIntoItself("/p/a", true, "/p/a/b")).toBe(true);
    expect(pastesIntoItself("/p/a", true, "/p/a")).toBe(true);
    expect(pastesIntoItself("/p/a", true, "/p/ab")).toBe(false);
    expect(pastesIntoItself("/p/a.txt", false, "/p/a.txt")).toBe(false);
  });

  it("rewrites the paths at or under a moved folder", () => {
    expect([...rebaseSet(["/p", "/p/a", "/p/a/b", "/p/ab"], "/p/a", "/p/z")]).toEqual(["/p", "/p/z", "/p/z/b", "/p/ab"]);
    expect(rebaseOne("/p/a/x.ts", "/p/a", "/p/z")).toBe("/p/z/x.ts");
    expect(rebaseOne(null, "/p/a", "/p/z")).toBeNull();
  });
});

describe("nested repository colours", () => {
  it("give each repository the next palette colour after the first, in the chosen style", () => {
    const tints = nestedRepoTints("/work/app", [{ path: "/work/app/api" }, { path: "web" }], "tint");
    expect([...tints.keys()]).toEqual([pathKey("/work/app/api"), pathKey("/work/app/web")]);
    expect(tints.get(pathKey("/work/app/api"))).toEqual(groupColorStyle("tint", GROUP_COLOURS[1]));
    expect(tints.get(pathKey("/work/app/web"))).toEqual(groupColorStyle("tint", GROUP_COLOURS[2]));
    expect(nestedRepoTints("/work/app", [{ path: "api" }], "off").size).toBe(0);
  });
});
