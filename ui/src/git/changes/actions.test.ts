import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../../harness/testing/fakeBridge";
import { registerHarnessAdapter } from "../../harness/client";
import type { HarnessAdapter } from "../../harness/types";
import { setHarnessAvailability } from "../../harness/modelRegistry";
import { prefs } from "../../lib/preferences";
import type { GitChangedFile, GitDiffFiles } from "../types";
import { changedFile, diffFiles } from "../testing/records";
import { notifyGitChanged } from "../wrappers";
import { setGitInvoker } from "../../harness/gitContext";
import { invoke } from "../../bridge/core";
import { generateCommitMessage, preparePullRequestContent, pullRequestNumber, rangeContextText } from "../generate";
import { ChangesPanelStore, NOTE_MS, remoteActionTexts } from "./panel";
import { setPullRequestServices, type InboxAction } from "./pullRequest";

const file = (relative: string, patch: Partial<GitChangedFile> = {}) => changedFile(relative, { staged: true, unstaged: false, ...patch });
const index = diffFiles;

/** The AI helper in custom mode with Claude, whose helper prompts answer through `run`. */
function customHelper(run: (request: { timeoutMs: number; prompt: string }) => Promise<string>) {
  prefs.aiHelper.save({ mode: "custom", primary: { provider: "claude" } } as never);
  setHarnessAvailability({ claude: true });
  registerHarnessAdapter({ id: "claude", runHelperPrompt: run } as unknown as HarnessAdapter);
}

let bridge: FakeBridge;
let answers: { index: GitDiffFiles; dialog: unknown };
let inbox: InboxAction[];
let stops: (() => void)[] = [];

// The core and the native dialog stand at the bridge; each command is recorded.
beforeEach(() => {
  setGitInvoker(invoke as never);
  bridge = new FakeBridge().install();
  answers = { index: index(), dialog: true };
  inbox = [];
  setPullRequestServices({ recordInboxAction: (a) => inbox.push(a), DetailsDialog: null });
  bridge.handle("git_diff_index", () => answers.index);
  bridge.handle("plugin:dialog|message", () => answers.dialog);
  bridge.handle("plugin:opener|open_url", () => null);
  for (const name of ["git_commit", "git_push", "git_pull", "git_sync", "git_stage_all"]) bridge.handle(name, () => null);
});

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  vi.useRealTimers();
  notifyGitChanged();
  localStorage.clear();
  delete window.__ORVEX__;
});

const names = () => bridge.calls.map((c) => c.name).filter((n) => n !== "git_diff_index" && n !== "stat_files");
const dialogs = () => bridge.commands("plugin:dialog|message").map((c) => c.args.message);

async function panelWith(patch: Partial<GitDiffFiles>, message = "") {
  answers.index = index(patch);
  const store = new ChangesPanelStore("/p");
  stops.push(store.workingIndex.start());
  await flush();
  expect(store.get().index).toEqual(answers.index);
  bridge.calls = [];
  store.setMessage(message);
  return store;
}

describe("remote action texts", () => {
  it.each([
    [{ ahead: 2, behind: 3 }, "Pull 3 and push 2 commits between origin/feature"],
    [{ behind: 1 }, "Pull 1 commit from origin/feature"],
    [{ behind: 4, upstream: null }, "Pull 4 commits from origin/feature"],
    [{ ahead: 1, upstream: null, remote: null, branch: null }, "Push 1 commit to origin/HEAD"],
    [{ ahead: 5 }, "Push 5 commits to origin/feature"],
  ])("sync hint for %j", (patch, hint) => {
    expect(remoteActionTexts(index(patch), null).syncHint).toBe(hint);
  });

  it("names the branch, the default branch and the pull request", () => {
    expect(remoteActionTexts(index(), { state: "open", number: 7, title: "Fix", url: "u" })).toMatchObject({
      publishHint: 'Publish Branch "feature"',
      createPrHint: "Create a pull request into main",
      viewPrLabel: "View PR #7",
      viewPrHint: "View PR #7: Fix",
    });
    expect(remoteActionTexts(index({ branch: null, defaultBranch: null }), null)).toMatchObject({ publishHint: "Publish Branch", createPrHint: "Create pull request", viewPrLabel: "View PR" });
  });
});

describe("pull request texts without a helper", () => {
  it.each([
    ["abc1234 Add login\nfix typo", "a.ts | 2 +-", "Add login", "## Commits\n\nabc1234 Add login\nfix typo\n\n## Changes\n\na.ts | 2 +-"],
    ["add login form", "", "add login form", "## Commits\n\nadd login form"],
    ["", "", "Changes on feature", "Changes on feature"],
  ])("commits %j", (commitSummary, diffSummary, title, body) => {
    expect(rangeContextText({ base: "main", head: "feature", commitSummary, diffSummary, diffPatch: "" })).toEqual({ title, body, base: "main", head: "feature" });
  });

  it.each([
    ["https://github.com/o/r/pull/42", 42],
    ["https://github.com/o/r/pull/42/files", 42],
    ["https://github.com/o/r/pull/42?x=1 ", 42],
    ["https://github.com/o/r/pull/42x", null],
    ["https://github.com/o/r/pull/0", null],
    ["https://github.com/o/r/issues/3", null],
  ])("the number of %s", (url, number) => expect(pullRequestNumber(url)).toBe(number));
});

describe("changes panel remote actions", () => {
  it("pulls, notes it and clears the note after four seconds", async () => {
    const store = await panelWith({});
    vi.useFakeTimers();
    await store.pull();
    expect(names()).toEqual(["git_pull"]);
    expect(store.get()).toMatchObject({ note: "Pull complete", busy: null });
    vi.advanceTimersByTime(NOTE_MS);
    expect(store.get().note).toBeNull();
  });

  it("does not pull without an upstream", async () => {
    const store = await panelWith({ upstream: null });
    expect(await store.pull()).toBe(false);
    expect(names()).toEqual([]);
  });

  it("publishes a branch without upstream and shows a failure's own text", async () => {
    const store = await panelWith({ upstream: null, ahead: 1 });
    bridge.handle("git_sync", () => {
      throw new Error("rejected: non-fast-forward");
    });
    expect(await store.sync()).toBe(false);
    expect(dialogs()).toEqual(["rejected: non-fast-forward"]);
    expect(store.get().busy).toBeNull();
  });

  it("commit & push on the default branch asks first and stops on No", async () => {
    const store = await panelWith({ branch: "main", files: [file("a")] }, "msg");
    answers.dialog = "No";
    expect(await store.commit({ push: true })).toBe(false);
    expect(dialogs()).toEqual(['Push to default branch "main"?']);
    expect(names()).toEqual(["plugin:dialog|message"]);
  });

  it("commit, push and create a pull request: created from the helper's text, recorded and opened", async () => {
    customHelper(async () => '{"title": "Add login", "body": "## Summary\\n- login"}');
    bridge.handle("git_range_context", () => ({ base: "main", head: "feature", commitSummary: "Add login", diffSummary: "", diffPatch: "" }));
    bridge.handle("git_pr_create", () => "https://github.com/o/r/pull/12\n");
    bridge.handle("git_pr_status", () => null);
    const store = await panelWith({ files: [file("a")] }, "Add login");
    expect(await store.commit({ push: true, createPr: true })).toBe(true);
    expect(names()).toEqual(["git_commit", "git_push", "git_range_context", "git_pr_create", "plugin:opener|open_url"]);
    expect(bridge.commands("git_pr_create")[0].args).toEqual({ cwd: "/p", title: "Add login", body: "## Summary\n- login", base: "main", head: "feature" });
    expect(bridge.commands("plugin:opener|open_url")[0].args).toEqual({ url: "https://github.com/o/r/pull/12" });
    expect(inbox).toEqual([{ provider: "github", kind: "pr", number: 12, projectPath: "/p" }]);
    expect(store.get()).toMatchObject({ message: "", busy: null });
  });

  it("a helper failure keeps the draft for review with the reason", async () => {
    customHelper(async () => "not json");
    bridge.handle("git_range_context", () => ({ base: "main", head: "feature", commitSummary: "Add login\nmore", diffSummary: "", diffPatch: "" }));
    const store = await panelWith({ aheadOfDefault: 1, ahead: 1 });
    expect(await store.createPr()).toBe(true);
    expect(names()).toEqual(["git_push", "git_range_context"]);
    expect(store.get().prDraft).toMatchObject({ draft: { title: "Add login", body: "Add login\nmore", base: "main", head: "feature" }, pushed: true });
    expect(store.get().prDraft?.error).toMatch(/wasn't in the expected format/);
  });
});

describe("generated commit messages", () => {
  const staged = { branch: "feature", summary: "M a.ts", patch: "+x" };

  /** A panel whose generation waits for the reply the test gives. */
  async function generating() {
    let reply!: (text: string) => void;
    customHelper(() => new Promise((r) => (reply = r)));
    bridge.handle("git_staged_context", () => staged);
    const store = await panelWith({ files: [file("a")] });
    const running = store.generate();
    await flush();
    return { store, running, reply };
  }

  it("give the helper 90 s per call and 180 s in all, from the staged context", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const seen: { timeoutMs: number; prompt: string }[] = [];
    customHelper(async (request) => {
      seen.push(request);
      vi.setSystemTime(Date.now() + 100_000);
      return seen.length === 1 ? "no json here" : '{"subject": "Add login", "body": "- form"}';
    });
    bridge.handle("git_staged_context", () => staged);
    expect(await generateCommitMessage("/p")).toBe("Add login\n\n- form");
    expect(bridge.commands("git_staged_context")[0].args).toEqual({ cwd: "/p" });
    expect(seen.map((s) => s.timeoutMs)).toEqual([90_000, 80_000]);
    expect(seen[0].prompt).toContain("Staged patch:\n+x");
  });

  it("the panel keeps a field edited meanwhile and says so", async () => {
    const { store, running, reply } = await generating();
    expect(store.get().busy).toBe("generate");
    store.setMessage("my own words");
    reply('{"subject": "Generated", "body": ""}');
    await running;
    expect(store.get()).toMatchObject({ message: "my own words", busy: null });
    expect(dialogs()).toEqual(["A commit message was generated, but you edited the field, so it wasn't applied."]);
  });

  it("a cancelled generation changes nothing", async () => {
    const { store, running, reply } = await generating();
    store.cancelGenerate();
    expect(store.get().busy).toBeNull();
    reply('{"subject": "Generated", "body": ""}');
    await running;
    expect(store.get().message).toBe("");
    expect(dialogs()).toEqual([]);
  });

  it("a pull request whose helper was cancelled creates nothing", async () => {
    const controller = new AbortController();
    customHelper(async () => {
      controller.abort();
      return "{}";
    });
    bridge.handle("git_range_context", () => ({ base: "main", head: "feature", commitSummary: "x", diffSummary: "", diffPatch: "" }));
    expect(await preparePullRequestContent("/p", undefined, controller.signal)).toEqual({ status: "cancelled" });
  });
});
