import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { notifyGitChanged } from "../git";
import { automaticBranchName, normaliseSuggestedBranch } from "./names";
import { watchWorktrees, worktreeListState } from "./listStore";
import { matchingEntries, openTabsText, workingCopyEntries } from "./views/WorkingCopySwitcher";
import type { WorktreeRecord } from "./types";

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
