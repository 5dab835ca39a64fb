import { describe, expect, it } from "vitest";
import { parseWorkItemUrl, resolveWorkItemFromText, sameWorkItem, sessionsLinkedTo, workItemFromAutomation, workItemFromInboxItem, type WorkItemLookup } from "./linkedWorkItems";

const repoLookup = (repo: string | null, pr: string | null = null): WorkItemLookup => ({
  repository: async () => repo,
  currentPullRequest: async () => pr,
});

describe("linked work items", () => {
  it.each([
    ["see https://github.com/acme/web/pull/12 please", { kind: "pr", repo: "acme/web", number: 12, url: "https://github.com/acme/web/pull/12" }],
    ["http://GITHUB.com/a-b/c.d/ISSUES/7#x", { kind: "issue", repo: "a-b/c.d", number: 7, url: "https://github.com/a-b/c.d/issues/7" }],
    ["https://github.com/acme/web/issues/0", null],
    ["https://github.com/acme/web/issues/99999999999999999999", null],
    ["https://gitlab.com/acme/web/issues/3", null],
  ])("reads %j", (text, item) => expect(parseWorkItemUrl(text)).toEqual(item));

  it("resolves PR #12 through the folder's GitHub repository, and nothing without one", async () => {
    expect(await resolveWorkItemFromText("please review PR #12", "/p", repoLookup("acme/web"))).toEqual({ kind: "pr", repo: "acme/web", number: 12, url: "https://github.com/acme/web/pull/12" });
    expect(await resolveWorkItemFromText("please review PR #12", "/p", repoLookup(null))).toBeNull();
    expect(await resolveWorkItemFromText("fix issue 7", "/p", repoLookup("acme/web"))).toMatchObject({ kind: "issue", number: 7 });
    expect(await resolveWorkItemFromText("fix issue 0", "/p", repoLookup("acme/web"))).toBeNull();
    expect(await resolveWorkItemFromText("look at pull request 3", "/p", repoLookup("bad repo"))).toBeNull();
  });

  it("takes the current pull request for 'this PR', and nothing on a branch without one", async () => {
    expect(await resolveWorkItemFromText("update this PR", "/p", repoLookup("acme/web", "https://github.com/acme/web/pull/41"))).toMatchObject({ kind: "pr", number: 41 });
    expect(await resolveWorkItemFromText("update the pull request", "/p", repoLookup("acme/web", null))).toBeNull();
    const failing: WorkItemLookup = { repository: () => Promise.reject(new Error("x")), currentPullRequest: () => Promise.reject(new Error("x")) };
    expect(await resolveWorkItemFromText("PR 5", "/p", failing)).toBeNull();
    const fallback = { kind: "issue" as const, repo: "acme/web", number: 2, url: "" };
    expect(await resolveWorkItemFromText("no mention", "/p", repoLookup(null), fallback)).toMatchObject({ number: 2, url: "https://github.com/acme/web/issues/2" });
  });

  it("reads inbox items and automations, and compares items", () => {
    expect(workItemFromInboxItem({ provider: "github", kind: "pr", repo: "acme/web", number: 4, url: "https://github.com/acme/web/pull/4/files" })?.url).toBe("https://github.com/acme/web/pull/4/files");
    expect(workItemFromInboxItem({ provider: "jira", kind: "issue", repo: "acme/web", number: 4 })).toBeNull();
    expect(workItemFromInboxItem({ provider: "github", kind: "issue", repo: "acme", number: 4 })).toBeNull();
    expect(workItemFromAutomation({ kind: "event", eventKind: "github", eventKey: "GitHub:PR:acme/web:9" })).toMatchObject({ kind: "pr", number: 9 });
    expect(workItemFromAutomation({ kind: "event", eventKind: "github", eventKey: "github:issue:acme/web:0" })).toBeNull();
    const a = parseWorkItemUrl("https://github.com/Acme/Web/pull/1")!;
    const b = parseWorkItemUrl("https://github.com/acme/web/pull/1")!;
    expect(sameWorkItem(a, b)).toBe(true);
    expect(sameWorkItem(a, { ...b, kind: "issue" })).toBe(false);
    expect(sessionsLinkedTo([{ id: "x", linkedWorkItem: a }, { id: "y" }], b).map((s) => s.id)).toEqual(["x"]);
  });
});
