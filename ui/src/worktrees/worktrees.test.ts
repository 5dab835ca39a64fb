import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { notifyGitChanged } from "../git";
import { automaticBranchName, baseBranchNames, matchingNames, normaliseSuggestedBranch } from "./names";
import { isToggleWorkspaceKey, worktreeBaseOf } from "./sessionWorkspace";
import { removedPickerRows } from "./views/RemovedWorktreePicker";
import { watchWorktrees, worktreeListState } from "./listStore";
import { matchingEntries, openTabsText, workingCopyEntries } from "./views/WorkingCopySwitcher";
import type { WorktreeRecord } from "./types";
import { listWorktrees } from "./wrappers";
import { newSession, readStoredSession, sessionFromStoredRecord, storedSessionRecord } from "../workspace";
import { affectedSessions, detachSession } from "./removal";
import { HANDOFF_NOTE, movedToWorktree } from "./selection";
import { deleteConsequences, worktreeProjects, worktreeState } from "./views/WorktreesPage";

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

describe("workspace choices", () => {
  it("offers local branches, then remote ones as remote/name, each once, searched without case", () => {
    const names = baseBranchNames([
      { name: "main", remote: null },
      { name: "topic", remote: null },
      { name: "main", remote: "origin" },
      { name: "Fix-Login", remote: "origin" },
      { name: "main", remote: "origin" },
    ]);
    expect(names).toEqual(["main", "topic", "origin/main", "origin/Fix-Login"]);
    expect(matchingNames(names, " fix ")).toEqual(["origin/Fix-Login"]);
    expect(matchingNames(names, "nothing")).toEqual([]);
  });

  it("a chat's workspace choice and hand-off note survive the stored record; other values are dropped", () => {
    const s = { ...newSession({ harness: "claude", cwd: "/p" }), workspaceMode: "worktree", worktreeBase: "topic", handoffNote: "The previous working copy was deleted." };
    const back = sessionFromStoredRecord(readStoredSession(JSON.parse(JSON.stringify(storedSessionRecord(s))))!);
    expect(back).toMatchObject({ workspaceMode: "worktree", worktreeBase: "topic", handoffNote: "The previous working copy was deleted." });
    const odd = readStoredSession({ ...storedSessionRecord(s), workspaceMode: "checkout", worktreeBase: "  ", handoffNote: 3 })!;
    expect(odd).not.toHaveProperty("workspaceMode");
    expect(odd).not.toHaveProperty("worktreeBase");
    expect(odd).not.toHaveProperty("handoffNote");
  });

  it("shows the chosen base, else the current branch, else HEAD", () => {
    const s = (worktreeBase?: string) => ({ worktreeBase }) as never;
    expect(worktreeBaseOf(s("topic"), "main")).toBe("topic");
    expect(worktreeBaseOf(s(), "main")).toBe("main");
    expect(worktreeBaseOf(s(), null)).toBe("HEAD");
  });

  it.each([
    [{ key: "G", code: "KeyG", ctrlKey: true, shiftKey: true }, true],
    [{ key: "g", code: "KeyG", metaKey: true, shiftKey: true }, true],
    [{ key: "G", code: "KeyG", ctrlKey: true, shiftKey: true, altKey: true }, false],
    [{ key: "g", code: "KeyG", ctrlKey: true }, false],
    [{ key: "H", code: "KeyH", ctrlKey: true, shiftKey: true }, false],
  ])("the workspace toggle key %j matches: %s", (e, expected) => {
    expect(isToggleWorkspaceKey(e)).toBe(expected);
  });

  it("the deleted-worktree picker lists every working copy, marks missing ones and searches branch or detached and path", () => {
    const list = [wt("/p", { isMain: true, branch: "main" }), wt("/w/a", { branch: "feature/a" }), wt("/w/gone", { branch: "gone", missing: true }), wt("/w/d")];
    expect(removedPickerRows(list, "").map((r) => [r.label, r.description])).toEqual([
      ["main", "Project folder"],
      ["feature/a", "/w/a"],
      ["gone", "/w/gone · Missing"],
      ["detached", "/w/d"],
    ]);
    expect(removedPickerRows(list, "DETACHED").map((r) => r.record.path)).toEqual(["/w/d"]);
    expect(removedPickerRows(list, "/w/").map((r) => r.record.path)).toEqual(["/w/a", "/w/gone", "/w/d"]);
  });

  it("the settings choose among the current, recent and archived sessions' projects, each folder once", () => {
    const host = { cwd: "/p", recents: ["/q", "/p/", "~"], sessions: [{ cwd: "/r", archived: true }, { cwd: "/s" }, { cwd: "/q", archived: true }] } as never;
    expect(worktreeProjects(host)).toEqual(["/p", "/q", "/r"]);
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

  it("lists a folder on another machine only through its connection", async () => {
    await expect(listWorktrees("remote://box/home/p")).rejects.toThrow("Connect this project’s machine to open its files.");
    expect(bridge.calls.filter((c) => c.name === "git_worktrees")).toEqual([]);
  });
});

describe("worktree removal", () => {
  const session = (id: string, extra: Record<string, unknown> = {}) => ({ id, harness: "claude", cwd: "/p", blocks: [], title: "", runtimeMode: "supervised", modelSettings: {}, ...extra }) as never;

  it("counts the core's sessions not in the window and every listed one working inside the worktree", () => {
    const sessions = [session("a", { worktreeCwd: "/w/a" }), session("b", { worktreeCwd: "/w/a/sub" }), session("c", { worktreeCwd: "/w/a", worktreeRemoved: true }), session("d")];
    expect(affectedSessions({ path: "/w/a", sessionIds: ["a", "stored"] }, sessions)).toEqual(["stored", "a", "b"]);
  });

  it("a conversation whose worktree was deleted moves with the hand-off note; one that only changes copies takes none", () => {
    const blocks = [
      { id: "u1", role: "user", text: "Fix the login" },
      { id: "a1", role: "assistant", text: "Fixed it in auth.ts" },
    ];
    const lost = session("a", { worktreeCwd: "/w/gone", worktreeRemoved: true, blocks, providerSessionId: "p" });
    const moved = movedToWorktree(lost, { path: "/w/b", branch: "feature/b" });
    expect(moved).toMatchObject({ id: "a", worktreeCwd: "/w/b", branch: "feature/b" });
    expect(moved).not.toHaveProperty("worktreeRemoved");
    expect(moved).not.toHaveProperty("providerSessionId");
    expect(String(moved.handoffNote).startsWith(`${HANDOFF_NOTE("/w/b")}\n\n`)).toBe(true);
    expect(moved.handoffNote).toContain("Fix the login");
    expect(moved.handoffNote).toContain("Fixed it in auth.ts");
    expect(movedToWorktree(session("b", { worktreeCwd: "/w/gone", worktreeRemoved: true }), { path: "/p", branch: "main" })).not.toHaveProperty("handoffNote");
    expect(movedToWorktree(session("c", { blocks }), { path: "/p", branch: "main" })).not.toHaveProperty("worktreeCwd");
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
    if (count) expect(deleteConsequences(wt("/w/x", extra as Partial<WorktreeRecord>), count, true)[0]).toBe("1 session using this worktree is permanently deleted.");
    expect(worktreeState(wt("/w/x", { missing: true }))).toBe("Missing folder");
  });
});
