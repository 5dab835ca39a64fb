import { describe, expect, it } from "vitest";
import { foldersOnTheWay, pastesIntoItself, rebaseOne, rebaseSet, targetFolder } from "./explorer";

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
