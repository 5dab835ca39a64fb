import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import type { GitChangedFile, GitDiffFiles, CheckpointFile } from "../git";
import { REVIEW_CHANGED_EVENT } from "../review";
import { keptFiles, sessionCommitFlags, SessionCommitStore, type SessionRepoFile } from "./commitStore";
import { groupByRepository } from "./repositories";

const changed = (relative: string, staged: boolean, unstaged: boolean): GitChangedFile =>
  ({ path: `/repo/${relative}`, relative, status: "modified", additions: 1, deletions: 0, staged, unstaged }) as GitChangedFile;

const index = (files: GitChangedFile[], extra: Partial<GitDiffFiles> = {}): GitDiffFiles =>
  ({ branch: "feature", head: "abc", files, additions: 0, deletions: 0, remote: "origin", upstream: "origin/feature", defaultBranch: "main", ahead: 0, behind: 0, aheadOfDefault: 0, headPushed: false, ...extra }) as GitDiffFiles;

const sessionFile = (relative: string, own = `sub/${relative}`): SessionRepoFile => ({ relative, file: { relative: own, path: `/p/${own}` } });

describe("the session's commit panel", () => {
  it("keeps only the session files staged and not also unstaged", () => {
    const files = [sessionFile("a.ts"), sessionFile("b.ts"), sessionFile("c.ts"), sessionFile("d.ts")];
    const idx = index([changed("a.ts", true, false), changed("b.ts", true, true), changed("c.ts", false, true), changed("other.ts", true, false)]);
    expect(keptFiles(files, idx).map((f) => f.relative)).toEqual(["a.ts"]);
    expect(keptFiles(files, null)).toEqual([]);
  });

  it.each([
    ["nothing staged", index([changed("a.ts", false, true)]), "message", { canCommit: false, canGenerate: false }],
    ["a blank message", index([changed("a.ts", true, false)]), "  ", { canCommit: false, canGenerate: true }],
    ["staged with a message", index([changed("a.ts", true, false)]), "Fix", { canCommit: true, canCommitPush: true, canCommitPushPr: true }],
    ["diverged", index([changed("a.ts", true, false)], { ahead: 1, behind: 1 }), "Fix", { canCommit: true, canCommitPush: false }],
    ["on the default branch", index([changed("a.ts", true, false)], { branch: "main" }), "Fix", { canCommitPush: true, canCommitPushPr: false }],
    ["without a remote", index([changed("a.ts", true, false)], { remote: null }), "Fix", { canCommit: true, canCommitPush: false }],
  ])("with %s the flags are right", (_, idx, message, expected) => {
    expect(sessionCommitFlags(idx, null, message, null)).toMatchObject(expected);
  });

  it("groups the session's files by repository and counts those outside any", () => {
    const files = ["/p/a/x.ts", "/p/b/y.ts", "/p/a/z.ts", "/p/loose.txt"].map((path) => ({ path, relative: path.slice(3) }) as CheckpointFile);
    const located = [{ root: "/p/a", relative: "x.ts" }, { root: "/p/b", relative: "y.ts" }, { root: "/p/a", relative: "z.ts" }, null];
    const grouped = groupByRepository(files, located);
    expect(grouped.outside).toBe(1);
    expect(grouped.repositories.map((r) => [r.root, r.files.map((f) => `${f.relative}<${f.file.relative}`)])).toEqual([
      ["/p/a", ["x.ts<a/x.ts", "z.ts<a/z.ts"]],
      ["/p/b", ["y.ts<b/y.ts"]],
    ]);
  });
});

describe("committing from the session's panel", () => {
  let bridge: FakeBridge;
  beforeEach(() => (bridge = new FakeBridge().install()));
  afterEach(() => delete window.__ORVEX__);

  it("commits, then keeps each committed session file in turn, then announces the session's review change", async () => {
    const order: string[] = [];
    bridge.handle("git_commit", (args) => void order.push(`commit ${args.cwd} ${args.message} ${args.amend}`));
    bridge.handle("session_checkpoint_keep", async (args) => {
      order.push(`keep ${args.relative}`);
      if (args.relative === "sub/a.ts") throw new Error("kept already");
      return { files: [] };
    });
    const events: string[] = [];
    const onEvent = (e: Event) => events.push(`event ${(e as CustomEvent).detail}`);
    window.addEventListener(REVIEW_CHANGED_EVENT, onEvent);
    let refreshed = 0;
    const store = new SessionCommitStore("s1", "/p", "/repo", () => refreshed++);
    store.index = index([changed("a.ts", true, false), changed("b.ts", true, false), changed("c.ts", true, true)]);
    store.files = [sessionFile("a.ts"), sessionFile("b.ts"), sessionFile("c.ts")];
    store.setMessage("Fix the login");
    expect(await store.commit()).toBe(true);
    await flush();
    window.removeEventListener(REVIEW_CHANGED_EVENT, onEvent);
    expect(order).toEqual(["commit /repo Fix the login false", "keep sub/a.ts", "keep sub/b.ts"]);
    expect(bridge.calls.filter((c) => c.name === "session_checkpoint_keep").map((c) => [c.args.sessionId, c.args.cwd])).toEqual([
      ["s1", "/p"],
      ["s1", "/p"],
    ]);
    expect(events).toContain("event s1");
    expect(store.get()).toMatchObject({ message: "", busy: null, note: "Committed" });
    expect(refreshed).toBe(1);
    store.dispose();
  });

  it("syncs a branch with commits to push, and refuses a pull request while changes are uncommitted", async () => {
    bridge.handle("git_sync", () => null);
    const store = new SessionCommitStore("s1", "/p", "/repo", () => undefined);
    store.index = index([], { ahead: 1, aheadOfDefault: 1 });
    expect(await store.sync()).toBe(true);
    expect(bridge.calls.filter((c) => c.name === "git_sync").map((c) => c.args.cwd)).toEqual(["/repo"]);
    store.index = index([changed("a.ts", false, true)], { ahead: 1, aheadOfDefault: 1 });
    expect(await store.createPr()).toBe(false);
    store.index = index([], { ahead: 0, upstream: "origin/feature" });
    expect(await store.sync()).toBe(false);
    store.dispose();
  });
});
