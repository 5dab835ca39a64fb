import { describe, expect, it } from "vitest";
import { changedFile, diffFiles } from "../testing/records";
import { commitFlags, discardQuestion } from "./panel";
import { changedIndexPaths, readCachedIndex, sameWorkingIndex, storeCachedIndex } from "./workingIndex";

const file = changedFile;
const index = diffFiles;

describe("commit flags", () => {
  const staged = [file("a", { staged: true, unstaged: false })];
  it.each([
    ["only unstaged changes cannot commit", { index: index({ files: [file("a")] }), message: "m" }, { canCommit: false, canGenerate: true }],
    ["amend commits with nothing staged", { index: index(), message: "m", amend: true }, { canCommit: true, canCommitPush: true }],
    ["a pushed head cannot amend and push", { index: index({ headPushed: true }), message: "m", amend: true }, { canCommit: true, canCommitPush: false }],
    ["a blank message cannot commit", { index: index({ files: staged }), message: "  " }, { canCommit: false }],
    ["busy disables commit and generate", { index: index({ files: staged }), message: "m", busy: "stage" }, { canCommit: false, canGenerate: false }],
    ["on the default branch no PR follows a push", { index: index({ files: staged, branch: "main" }), message: "m" }, { onDefault: true, canCommitPush: true, canCommitPushPr: false }],
    ["a clean branch ahead of default can open a PR", { index: index({ aheadOfDefault: 2 }) }, { canCreatePr: true }],
    ["uncommitted changes block a PR", { index: index({ aheadOfDefault: 2, files: [file("a")] }) }, { canCreatePr: false }],
    ["behind blocks a PR", { index: index({ aheadOfDefault: 2, behind: 1 }) }, { canCreatePr: false, canSync: true }],
    ["diverged blocks commit and push", { index: index({ files: staged, ahead: 1, behind: 1 }), message: "m" }, { diverged: true, canCommitPush: false }],
    ["no upstream publishes", { index: index({ upstream: null }) }, { canPublish: true, canSync: false, canPull: false }],
    ["no remote shows no remote action", { index: index({ remote: null, upstream: null }) }, { hasRemote: false, canPublish: false }],
    ["an open PR is viewed, not created", { index: index({ aheadOfDefault: 1 }), pr: { state: "open", url: "https://x/pull/3" } }, { canViewPr: true, canCreatePr: false }],
  ])("%s", (_name, input, expected) => {
    const flags = commitFlags({ pr: null, message: "", amend: false, busy: null, ...input });
    expect(flags).toMatchObject(expected);
  });
});

describe("discard questions", () => {
  it.each([
    [[file("src/new.ts", { status: "untracked" })], "Delete untracked file new.ts?", "Delete"],
    [[file("src/a.ts")], "Discard changes in a.ts? This cannot be undone.", "Discard"],
    [[file("a"), file("b"), file("c")], "Discard all unstaged changes in 3 files? This cannot be undone.", "Discard"],
  ])("asks for %j", (files, message, label) => {
    expect(discardQuestion(files)).toEqual({ message, label });
  });
});

describe("working index", () => {
  it("keeps 24 folders and 20,000 files at most", () => {
    for (let i = 0; i < 25; i++) storeCachedIndex(`/f${i}`, index());
    expect(readCachedIndex("/f0")).toBeNull();
    expect(readCachedIndex("/f1")).not.toBeNull();
    const huge = index({ files: Array.from({ length: 20_001 }, (_, i) => file(`x${i}`)) });
    storeCachedIndex("/huge", huge);
    expect(readCachedIndex("/huge")).toBeNull();
    expect(readCachedIndex("~")).toBeNull();
  });

  it("compares answers without paths and reports changed and vanished files", () => {
    const before = index({ files: [file("a"), file("b")] });
    expect(sameWorkingIndex(before, index({ files: [file("a", { path: "/elsewhere/a" }), file("b")] }))).toBe(true);
    expect(sameWorkingIndex(null, before)).toBe(false);
    const after = index({ files: [file("a", { staged: true }), file("c")] });
    expect(sameWorkingIndex(before, after)).toBe(false);
    expect(changedIndexPaths(before, after)).toEqual(["/p/a", "/p/c", "/p/b"]);
  });
});
