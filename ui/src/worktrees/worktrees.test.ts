import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { notifyGitChanged } from "../git";
import { automaticBranchName, normaliseSuggestedBranch } from "./names";
import { watchWorktrees, worktreeListState } from "./listStore";
import { matchingEntries, openTabsText, workingCopyEntries } from "./views/WorkingCopySwitcher";
import type { WorktreeRecord } from "./types";
import { affectedSessions, detachSession } from "./removal";
import { deleteConsequences, worktreeState } from "./views/WorktreesPage";

const wt = (path: string, extra: Partial<WorktreeRecord> = {}): WorktreeRecord => ({
  path, branch: null, head: "0123456789abcdef", isMain: false, locked: false, prunable: false, missing: false, dirty: false, unpushed: 0, sessionIds: [], ...extra,
});

describe("worktree branch names", () => {
  it.each([
    ["orvex//fix-login", "ox/fix-login"],
    ["  ox/ox-tools/ ", "ox/ox-tools"],
    ["/feature/a/", "ox/feature/a"],
    ["ox/", undefined],
    ["", undefined],
  ])("the suggestion %j becomes %j", (name, expected) => {
    expect(normaliseSuggestedBranch(name)).toBe(expected);
  });

  it("takes eight letters and digits of the id, else the time in base 36", () => {
    expect(automaticBranchName("3F2A-19C0-44aa")).toBe("ox/3f2a19c0");
    expect(automaticBranchName("----", 1_700_000_000_000)).toBe("ox/" + (1_700_000_000_000).toString(36));
  });
});

describe("working copies", () => {
  const list = [wt("/p", { isMain: true, branch: "main" }), wt("/w/a", { branch: "feature/a" }), wt("/w/gone", { branch: "gone", missing: true }), wt("/w/d")];

  it("lists the project folder first, then present worktrees by branch or detached commit, and searches them", () => {
    const entries = workingCopyEntries("/p", list);
    expect(entries.map((e) => [e.label, e.description])).toEqual([
      ["main", "Project folder · all sessions"],
      ["feature/a", "/w/a"],
      ["Detached 0123456", "/w/d"],
    ]);
    expect(matchingEntries(entries, "FEATURE").map((e) => e.path)).toEqual(["/w/a"]);
    expect(matchingEntries(entries, "nothing")).toEqual([]);
  });

  it("counts the open tabs working in each copy", () => {
    const sessions = [{ cwd: "/p" }, { cwd: "/p", worktreeCwd: "/w/a", busy: true }, { cwd: "/p", worktreeCwd: "/w/a/sub" }, { cwd: "/other" }];
    expect(openTabsText("/p", "/p", sessions)).toBe("1 open tab");
    expect(openTabsText("/w/a", "/p", sessions)).toBe("2 open tabs, working");
    expect(openTabsText("/w/d", "/p", sessions)).toBe("");
  });
});

describe("worktree lists", () => {
  let bridge: FakeBridge;
  beforeEach(() => (bridge = new FakeBridge().install()));
  afterEach(() => delete window.__ORVEX__);

  it("folds git changes during a refresh into one more call, keeps the last list on failure, and ignores '~'", async () => {
    let answer: () => unknown = () => ({ worktrees: [wt("/r", { isMain: true })], defaultRoot: "/root" });
    const held: (() => void)[] = [];
    bridge.handle("git_worktrees", () =>
      new Promise((resolve, reject) =>
        held.push(() => {
          try {
            resolve(answer());
          } catch (e) {
            reject(e);
          }
        }),
      ),
    );
    const off = watchWorktrees("/r", () => undefined);
    watchWorktrees("~", () => undefined);
    notifyGitChanged();
    notifyGitChanged();
    await flush();
    expect(held).toHaveLength(1);
    held[0]();
    await flush();
    expect(held).toHaveLength(2);
    answer = () => {
      throw new Error("not a repository");
    };
    held[1]();
    await flush();
    expect(worktreeListState("/r").list?.worktrees).toHaveLength(1);
    expect(worktreeListState("/r").error).toBe("not a repository");
    expect(bridge.calls.every((c) => c.args.cwd === "/r")).toBe(true);
    off();
  });
});

describe("worktree removal", () => {
  const session = (id: string, extra: Record<string, unknown> = {}) => ({ id, harness: "claude", cwd: "/p", blocks: [], title: "", runtimeMode: "supervised", modelSettings: {}, ...extra }) as never;

  it("counts the core's sessions not in the window and every listed one working inside the worktree", () => {
    const sessions = [session("a", { worktreeCwd: "/w/a" }), session("b", { worktreeCwd: "/w/a/sub" }), session("c", { worktreeCwd: "/w/a", worktreeRemoved: true }), session("d")];
    expect(affectedSessions({ path: "/w/a", sessionIds: ["a", "stored"] }, sessions)).toEqual(["stored", "a", "b"]);
  });

  it("detaches a session as the core parked it", () => {
    const parked = detachSession(session("a", { cwd: "/w/a/x", worktreeCwd: "/w/a", branch: "ox/a", providerSessionId: "p", busy: true, pendingQuestion: {} }), "/p", "/w/a");
    expect(parked).toMatchObject({ cwd: "/p", worktreeCwd: "/w/a", worktreeRemoved: true, busy: false, queueStatus: "paused" });
    expect(parked).not.toHaveProperty("branch");
    expect(parked).not.toHaveProperty("providerSessionId");
    expect(parked).not.toHaveProperty("pendingQuestion");
  });

  it.each([
    [{ dirty: true, unpushed: 2, branch: "feature/x" }, 1, ["1 session using this worktree is kept. Select a branch or worktree to continue them.", "All uncommitted and untracked changes here are discarded.", "The feature/x branch and its commits are kept.", "2 commits are not on a remote. They stay on the branch."]],
    [{ dirty: null, branch: null }, 0, ["Changes could not be checked. Anything uncommitted here is discarded.", "The branch is kept."]],
  ])("the delete dialog of %j with %d sessions reads its consequences", (extra, count, lines) => {
    expect(deleteConsequences(wt("/w/x", extra as Partial<WorktreeRecord>), count, false)).toEqual(lines);
    expect(worktreeState(wt("/w/x", { missing: true }))).toBe("Missing folder");
  });
});
