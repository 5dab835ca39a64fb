import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { groupByProject, locateProjectFolders, probePath, type SessionRepository } from "./repositories";

const repo = (root: string, main = root, branch: string | null = "main"): SessionRepository => ({
  root,
  main,
  worktree: { path: root, branch, head: "0123456789", isMain: root === main, locked: false, prunable: false, missing: false, dirty: false, unpushed: 0, sessionIds: [] },
  files: [{ relative: "a.ts", file: { relative: "a.ts", path: `${root}/a.ts` } }],
});
const shape = (projects: ReturnType<typeof groupByProject>) => projects.map((p) => [p.name, p.checkouts.map((c) => c.root), p.preferred]);

describe("a session's changes by project", () => {
  it.each([
    [
      "checkouts of one main gather under it, the main first, the attached folder's checkout preferred",
      [repo("/w/app-worktrees/fix", "/w/app"), repo("/w/app"), repo("/w/lib")],
      [{ name: "App", root: "/w/app-worktrees/fix", main: "/w/app" }],
      [["App", ["/w/app", "/w/app-worktrees/fix"], "/w/app-worktrees/fix"], ["lib", ["/w/lib"], "/w/lib"]],
    ],
    [
      "attached projects come first in their order; one without changes is left out",
      [repo("/w/a"), repo("/w/b"), repo("/w/c")],
      [{ name: "Cee", root: "/w/c", main: "/w/c" }, { name: "Empty", root: "/w/e", main: "/w/e" }, { name: "Bee", root: "/w/b", main: "/w/b" }],
      [["Cee", ["/w/c"], "/w/c"], ["Bee", ["/w/b"], "/w/b"], ["a", ["/w/a"], "/w/a"]],
    ],
    [
      "a folder whose checkout has no changes prefers the first checkout that has",
      [repo("/w/app-worktrees/x", "/w/app"), repo("/w/app-worktrees/y", "/w/app")],
      [{ name: "App", root: "/w/app", main: "/w/app" }],
      [["App", ["/w/app-worktrees/x", "/w/app-worktrees/y"], "/w/app-worktrees/x"]],
    ],
    [
      "a folder below the repository's top names it; the first of two folders of one repository wins",
      [repo("/w/mono")],
      [{ name: "Web", root: "/w/mono", main: "/w/mono" }, { name: "Api", root: "/w/mono", main: "/w/mono" }],
      [["Web", ["/w/mono"], "/w/mono"]],
    ],
    ["an unlocated folder changes nothing", [repo("/w/a")], [{ name: "Gone", root: null, main: null }], [["a", ["/w/a"], "/w/a"]]],
  ])("%s", (_, repositories, projects, expected) => {
    expect(shape(groupByProject(repositories, projects))).toEqual(expected);
  });

  it("probes a name inside the folder, without its trailing slash", () => {
    expect([probePath("/w/app/"), probePath("/w/app"), probePath("/")]).toEqual(["/w/app/.orvex-probe", "/w/app/.orvex-probe", "/.orvex-probe"]);
  });
});

describe("locating attached folders", () => {
  let bridge: FakeBridge;
  beforeEach(() => (bridge = new FakeBridge().install()));
  afterEach(() => delete window.__ORVEX__);

  it("asks only about present local folders, and one that fails leaves the others", async () => {
    bridge.handle("inspect_paths", (args) =>
      (args.paths as string[]).filter((p) => p !== "/w/missing").map((path) => ({ path, name: "x", size: 0, isDir: path !== "/w/file" })),
    );
    bridge.handle("git_locate_files", (args) => {
      const [probe] = args.paths as string[];
      if (probe.startsWith("/w/bad")) throw new Error("git timed out");
      return [probe.startsWith("/w/plain") ? null : { root: probe.replace("/sub/.orvex-probe", "").replace("/.orvex-probe", ""), relative: ".orvex-probe" }];
    });
    const folders = ["/w/app", "/w/missing", "/w/file", "remote://box/w/app", "~", "/w/bad", "/w/plain", "/w/mono/sub"];
    expect(await locateProjectFolders(folders)).toEqual(["/w/app", null, null, null, null, null, null, "/w/mono"]);
    expect(bridge.commands("inspect_paths").map((c) => c.args.paths)).toEqual([["/w/app", "/w/missing", "/w/file", "/w/bad", "/w/plain", "/w/mono/sub"]]);
    expect(bridge.commands("git_locate_files").map((c) => c.args.paths)).toEqual([["/w/app/.orvex-probe"], ["/w/bad/.orvex-probe"], ["/w/plain/.orvex-probe"], ["/w/mono/sub/.orvex-probe"]]);
  });
});
