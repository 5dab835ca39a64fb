import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { matchPath, matchTokens } from "./fuzzy";
import { cached, cancelProjectSearch, invalidate, load, rank, recentFiles, rememberOpened, subscribe } from "./projectFileCache";
import { resolveProjectFileReference, setKnownProjectsSource } from "./fileReferences";
import type { ProjectFileEntry } from "./fileApi";

const entry = (folder: string, relative: string): ProjectFileEntry => ({
  name: relative.slice(relative.lastIndexOf("/") + 1),
  path: `${folder}/${relative}`,
  relative,
});

let bridge: FakeBridge;
const trees = new Map<string, string[]>();

beforeEach(() => {
  invalidate();
  trees.clear();
  bridge = new FakeBridge().install();
  bridge.handle("list_project_files", (args) => (trees.get(args.cwd as string) ?? []).map((r) => entry(args.cwd as string, r)));
  bridge.handle("stat_files", (args) => (args.paths as string[]).map((path) => ({ path, mtimeMs: null })));
  setKnownProjectsSource(() => ({ projects: [], groups: [] }));
});

const listCalls = () => bridge.calls.filter((c) => c.name === "list_project_files").map((c) => c.args.cwd);

describe("fuzzy match", () => {
  it("scores runs, word starts and capitals", () => {
    expect(matchTokens("fb", "foo/bar")).toEqual({ score: 33, positions: [0, 4] });
    expect(matchTokens("abc", "ab")).toBeNull();
    expect(matchTokens("", "anything")).toEqual({ score: 0, positions: [] });
    expect(matchTokens("  ", "x")).toEqual({ score: 0, positions: [] });
    expect(matchPath("main", "src/main.ts", "main.ts")).toEqual({ score: 455, positions: [4, 5, 6, 7] });
    // Only when the name fails is the whole path matched, without the bonus.
    expect(matchPath("sm", "src/main.ts", "main.ts")).toEqual(matchTokens("sm", "src/main.ts"));
    // A capital after a lower-case letter starts a word.
    expect(matchTokens("b", "aB")!.score).toBe(1 + 4 + 10 - 1);
    expect(matchTokens("ab cd", "ab-cd")!.positions).toEqual([0, 1, 3, 4]);
  });
});

describe("project file cache", () => {
  it("answers unsearchable folders without a call and shares one request", async () => {
    expect(await load("~")).toEqual([]);
    expect(await load("/")).toEqual([]);
    expect(await load("C:")).toEqual([]);
    expect(listCalls()).toEqual([]);
    trees.set("/p", ["a.ts"]);
    const [a, b] = await Promise.all([load("/p"), load("/p")]);
    expect(a).toBe(b);
    expect(listCalls()).toEqual(["/p"]);
    expect(await load("/p")).toBe(a);
    expect(cached("/p")).toBe(a);
  });

  it("keeps eight lists, the least recently used dropped first", async () => {
    for (let i = 0; i < 8; i++) await load(`/p${i}`);
    await load("/p0");
    await load("/p8");
    expect(cached("/p1")).toBeUndefined();
    expect(cached("/p0")).toBeDefined();
    expect(cached("/p8")).toBeDefined();
  });

  it("keeps the list object when a forced reload answers the same paths, and tells listeners of changes only", async () => {
    trees.set("/p", ["a.ts"]);
    const heard: (string | null)[] = [];
    subscribe((folder) => heard.push(folder));
    const first = await load("/p");
    expect(await load("/p", true)).toBe(first);
    trees.set("/p", ["a.ts", "b.ts"]);
    expect(await load("/p", true)).not.toBe(first);
    expect(heard).toEqual(["/p", "/p"]);
    bridge.handle("list_project_files", () => Promise.reject(new Error("boom")));
    await expect(load("/p", true)).rejects.toThrow("boom");
    expect(cached("/p")).toHaveLength(2);
  });

  it("ranks recent files only for a blank query and lifts them otherwise", () => {
    const list = ["src/a.ts", "lib/a.ts", "b.ts"].map((r) => entry("/p", r));
    rememberOpened("/p/", "/p/lib/a.ts");
    rememberOpened("/p", "/p/b.ts");
    rememberOpened("/p", "/p/gone.ts");
    expect(recentFiles("/p")).toEqual(["/p/gone.ts", "/p/b.ts", "/p/lib/a.ts"]);
    expect(rank(list, " ", recentFiles("/p")).map((r) => r.relative)).toEqual(["b.ts", "lib/a.ts"]);
    const ranked = rank(list, "a.ts", recentFiles("/p"));
    expect(ranked.map((r) => r.relative)).toEqual(["lib/a.ts", "src/a.ts"]);
    expect(ranked[0].score - ranked[1].score).toBe((30 - 2) * 8);
    expect(rank(list, "a", [], 1)).toHaveLength(1);
  });
});

describe("file references", () => {
  it("resolves a unique name, a full path and an exact reference", async () => {
    trees.set("/p", ["crates/core/src/x.rs", "src/y.rs", "a/y.rs", "README.md"]);
    expect(await resolveProjectFileReference("/p", "src/x.rs:10")).toBe("/p/crates/core/src/x.rs");
    expect(await resolveProjectFileReference("/p", "/p/README.md")).toBe("/p/README.md");
    expect(await resolveProjectFileReference("/p", "y.rs")).toBe("/p/a/y.rs");
    rememberOpened("/p", "/p/src/y.rs");
    expect(await resolveProjectFileReference("/p", "y.rs")).toBe("/p/src/y.rs");
    expect(await resolveProjectFileReference("/p", "whatever", { exact: true })).toBe("whatever");
    expect(await resolveProjectFileReference("/p", "")).toBeNull();
  });

  it("finds a missing file through the enclosing project", async () => {
    trees.set("/p/app", ["main.ts"]);
    trees.set("/p", ["app/main.ts", "shared/util/gone.ts"]);
    setKnownProjectsSource(() => ({ projects: ["/p", "/p/app", "/q"], groups: [] }));
    expect(await resolveProjectFileReference("/p/app", "util/gone.ts")).toBe("/p/shared/util/gone.ts");
    // A name that exists nowhere answers the candidate.
    expect(await resolveProjectFileReference("/p/app", "nowhere.ts")).toBe("/p/app/nowhere.ts");
  });
});

describe("search wrappers", () => {
  it("cancels only for a local searchable folder", async () => {
    bridge.handle("cancel_project_search", () => null);
    await cancelProjectSearch("~", "s1");
    await cancelProjectSearch("remote://box/p", "s2");
    await cancelProjectSearch("/p", "s3");
    expect(bridge.calls.filter((c) => c.name === "cancel_project_search").map((c) => c.args)).toEqual([
      { cwd: "/p", searchId: "s3" },
    ]);
  });
});
