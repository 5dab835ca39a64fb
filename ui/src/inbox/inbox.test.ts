import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import {
  consumeInboxAction,
  getGithubWorkItemThread,
  isInboxItemUnseen,
  markInboxItemSeen,
  markInboxItemsSeen,
  readInboxSeen,
  recordInboxAction,
  runGithubPrAction,
  seedInboxSeen,
  subscribeInboxSeen,
} from "../github";
import { installTrackers } from "../trackers";
import { cachedInbox, inboxItemKey, loadInbox, mergeInboxItems, resetInboxCaches, toInboxItem, type InboxItem } from "./aggregate";
import { applyInboxFilters, defaultInboxFilters, inboxQueryState, readInboxConnections, readInboxFilters, INBOX_FILTERS_KEY, INBOX_CONNECTIONS_KEY } from "./state";
import { attentionReasonLabel, filterInboxItems, inboxStatusLabel, workItemPrompt } from "./text";

let bridge: FakeBridge;

const row = (over: Partial<InboxItem> & { number: number }): InboxItem => ({
  provider: "github",
  kind: "issue",
  title: `Item ${over.number}`,
  url: `https://github.com/o/r/issues/${over.number}`,
  state: "open",
  updatedAt: "2026-12-01T10:00:00Z",
  labels: [],
  assignees: [],
  draft: false,
  repo: "o/r",
  projectPath: "/w/a",
  ...over,
});

const disconnected = () => {
  bridge.handle("linear_status", () => ({ connected: false }));
  bridge.handle("jira_status", () => ({ connected: false, site: "", email: "" }));
  bridge.handle("gitlab_status", () => ({ connected: false, url: "" }));
  bridge.handle("azure_devops_status", () => ({ connected: false, url: "", organization: "" }));
};

beforeEach(() => {
  bridge = new FakeBridge().install();
  localStorage.clear();
  installTrackers();
  resetInboxCaches();
  disconnected();
});
afterEach(() => vi.useRealTimers());

describe("loading the inbox", () => {
  it("gives a shared repository's rows once, under the folder first in order, and reuses the answer for two minutes", async () => {
    bridge.handle("git_github_repositories", (args) => (args.cwd === "/w/empty" ? [] : ["o/r"]));
    bridge.handle("git_github_work_items", (args) =>
      args.kind === "issue"
        ? [{ ...row({ number: 3 }), projectPath: undefined, provider: undefined, repo: "" }]
        : [{ ...row({ number: 3, kind: "pr" }), projectPath: undefined, provider: undefined }, { ...row({ number: 9, kind: "pr", updatedAt: "2026-12-02T00:00:00Z" }), projectPath: undefined }],
    );
    const folders = ["/w/b/", "/w/a", "/w/b", "/w/empty"];
    const result = await loadInbox(folders, { assignedToMe: false, state: "open" });
    expect(result.items.map((i) => `${i.kind}#${i.number}@${i.projectPath}`)).toEqual(["pr#9@/w/b", "issue#3@/w/b", "pr#3@/w/b"]);
    expect(result.items.every((i) => i.repo === "o/r" && i.provider === "github")).toBe(true);
    expect(result.errors).toEqual({});
    expect(bridge.commands("git_github_work_items").map((c) => c.args.cwd)).toEqual(["/w/b", "/w/b"]);
    expect(bridge.commands("git_github_work_items")[0].args).not.toHaveProperty("limit");

    await loadInbox(folders, { assignedToMe: false, state: "open" });
    expect(bridge.commands("git_github_work_items")).toHaveLength(2);
    const forced = [loadInbox(folders, { assignedToMe: false, state: "open" }, true), loadInbox(folders, { assignedToMe: false, state: "open" }, true)];
    expect(forced[0]).toBe(forced[1]);
    await forced[0];
    expect(bridge.commands("git_github_work_items")).toHaveLength(4);
  });

  it("an empty repositories answer fails that folder only; with no list answering the first failure is GitHub's error", async () => {
    bridge.handle("git_github_repositories", () => []);
    const result = await loadInbox(["/w/a"], { assignedToMe: false, state: "all" });
    expect(result).toEqual({ items: [], errors: { github: "GitHub did not return a repository" } });
    expect((await loadInbox([], { assignedToMe: false, state: "all" })).errors).toEqual({});
  });

  it("a failing source records its message and the others still load; a failing GitHub keeps its last rows", async () => {
    let githubFails = false;
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", (args) => {
      if (githubFails) throw new Error("gh: rate limited");
      return args.kind === "issue" ? [row({ number: 1 })] : [];
    });
    bridge.handle("linear_status", () => {
      throw new Error("Linear is unreachable");
    });
    bridge.handle("jira_status", () => ({ connected: true, site: "s", email: "e" }));
    bridge.handle("jira_list_issues", () => [{ ...row({ number: 7 }), id: "10007", identifier: "ENG-7", teamId: "p1", repo: "ENG", draft: true }]);
    bridge.handle("gitlab_status", () => ({ connected: true, url: "https://gitlab.example" }));
    bridge.handle("gitlab_repo", () => "g/p");
    bridge.handle("gitlab_list_work_items", (args) => (args.kind === "pr" ? [{ ...row({ number: 5, kind: "pr" }), repo: "" }] : []));
    const options = { assignedToMe: false, state: "all" };
    const first = await loadInbox(["/w/a"], options);
    expect(first.errors).toEqual({ linear: "Linear is unreachable" });
    expect(first.items.map((i) => inboxItemKey(i)).sort()).toEqual(["github:o/r:issue:1", "gitlab:g/p:pr:5", "jira:10007"]);
    const jira = first.items.find((i) => i.provider === "jira")!;
    expect([jira.kind, jira.draft, jira.projectPath]).toEqual(["jira", false, ""]);
    expect(bridge.commands("gitlab_list_work_items")[0].args).toMatchObject({ cwd: "/w/a", assignedToMe: false, state: "all", limit: 100 });

    githubFails = true;
    const second = await loadInbox(["/w/a"], options, true);
    expect(second.errors.github).toBe("gh: rate limited");
    expect(second.items.filter((i) => i.provider === "github").map((i) => i.number)).toEqual([1]);
  });

  it("hides every Linear team without asking for issues; to-dos get the folder of their repository", async () => {
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", () => []);
    bridge.handle("linear_status", () => ({ connected: true }));
    bridge.handle("linear_list_teams", () => [{ id: "t1", key: "A", name: "A" }]);
    bridge.handle("azure_devops_status", () => ({ connected: true, url: "u", organization: "o" }));
    bridge.handle("azure_devops_repo", (args) => (args.cwd === "/w/a" ? "Proj/web" : "Proj/api"));
    bridge.handle("azure_devops_list_todos", (args) => (args.kind === "pr" ? [{ ...row({ number: 4, kind: "pr" }), repo: "proj/API", attentionReason: "review_requested" }] : []));
    const result = await loadInbox(["/w/a", "/w/b"], { assignedToMe: true, state: "open", linearHiddenTeamIds: ["t1"] });
    expect(bridge.commands("linear_list_issues")).toHaveLength(0);
    expect(result.items.map((i) => [i.provider, i.projectPath])).toEqual([["azuredevops", "/w/b"]]);
  });

  it("drops the answer of a load that a reset overtook; a pull request action patches the cached row", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    bridge.handle("git_github_repositories", () => ["o/r"]);
    bridge.handle("git_github_work_items", async (args) => {
      await gate;
      return args.kind === "pr" ? [row({ number: 2, kind: "pr" })] : [];
    });
    const options = { assignedToMe: false, state: "open" };
    const stale = loadInbox(["/w/a"], options);
    resetInboxCaches();
    release();
    await stale;
    expect(cachedInbox(["/w/a"], options)).toBeNull();
    await loadInbox(["/w/a"], options);
    bridge.handle("git_github_pr_action", () => ({ ...row({ number: 2, kind: "pr" }), state: "merged", repo: "O/R", projectPath: "" }));
    await runGithubPrAction("/w/a", "O/R", 2, "merge");
    expect(cachedInbox(["/w/a"], options)?.items[0]).toMatchObject({ state: "merged", projectPath: "/w/a" });
    expect(bridge.commands("git_github_work_items")).toHaveLength(4);
    expect(consumeInboxAction({ provider: "github", kind: "pr", repo: "o/r", number: 2 })).toBe(true);
  });

  it("sorts by time, then folder, then kind (issue first), then higher number; an unparsable time counts as 0", () => {
    const items = mergeInboxItems(
      [row({ number: 1, kind: "pr" }), row({ number: 1 }), row({ number: 8 }), row({ number: 4, updatedAt: "" }), row({ number: 2, projectPath: "/w/0" })],
      [],
    );
    expect(items.map((i) => `${i.projectPath}:${i.kind}#${i.number}`)).toEqual(["/w/0:issue#2", "/w/a:issue#8", "/w/a:issue#1", "/w/a:pr#1", "/w/a:issue#4"]);
  });
});

describe("threads", () => {
  it("share a running read; force drops the cached thread and its running read", async () => {
    let calls = 0;
    bridge.handle("git_github_work_item_thread", () => ({ comments: [], truncated: false, reviewDecision: String(++calls), baseRefName: "", headRefName: "" }));
    const a = getGithubWorkItemThread("/w/a", "o/r", "pr", 1);
    expect(getGithubWorkItemThread("/w/a", "o/r", "pr", 1)).toBe(a);
    const forced = getGithubWorkItemThread("/w/a", "o/r", "pr", 1, true);
    expect(forced).not.toBe(a);
    expect((await forced).reviewDecision).toBe("2");
    expect((await getGithubWorkItemThread("/w/a", "o/r", "pr", 1, false, 30_000)).reviewDecision).toBe("2");
    expect(calls).toBe(2);
  });
});

describe("seen marks", () => {
  const item = { key: "github:o/r:issue:1", updatedAt: "2026-12-01T10:00:00Z" };
  it("reads the old bare form as seeded marks; a write stores the new form and removes the old key", () => {
    localStorage.setItem("orvex.inboxSeen", JSON.stringify({ [item.key]: Date.parse(item.updatedAt) }));
    localStorage.setItem("orvex.inboxSeenAt", "123");
    expect(readInboxSeen().seeded).toBe(true);
    expect(isInboxItemUnseen(item)).toBe(false);
    expect(isInboxItemUnseen({ ...item, updatedAt: "2026-12-02T00:00:00Z" })).toBe(true);
    let heard = 0;
    subscribeInboxSeen(() => heard++);
    expect(markInboxItemSeen({ ...item, updatedAt: "2020-01-01T00:00:00Z" })).toBe(true);
    expect(JSON.parse(localStorage.getItem("orvex.inboxSeen")!)).toEqual({ seeded: true, items: { [item.key]: Date.parse(item.updatedAt) } });
    expect(localStorage.getItem("orvex.inboxSeenAt")).toBeNull();
    expect(heard).toBe(1);
  });

  it.each([["not JSON", "{"], ["a list", "[1]"], ["a text mark", '{"a":"x"}'], ["seeded not boolean", '{"seeded":1,"items":{}}']])("%s reads as unseeded", (_n, stored) => {
    localStorage.setItem("orvex.inboxSeen", stored);
    expect(readInboxSeen()).toEqual({ seeded: false, items: {} });
  });

  it("nothing is unseen before seeding; seeding makes the list seen; a refused write changes nothing", () => {
    expect(isInboxItemUnseen(item)).toBe(false);
    expect(seedInboxSeen([])).toBe(false);
    expect(seedInboxSeen([item])).toBe(true);
    expect(isInboxItemUnseen(item)).toBe(false);
    expect(isInboxItemUnseen({ key: "github:o/r:issue:2", updatedAt: item.updatedAt })).toBe(true);
    localStorage.setItem("orvex.inboxSeenAt", "1");
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(markInboxItemsSeen([{ key: "github:o/r:issue:2", updatedAt: item.updatedAt }])).toBe(false);
    spy.mockRestore();
    expect(localStorage.getItem("orvex.inboxSeenAt")).toBe("1");
    expect(isInboxItemUnseen({ key: "github:o/r:issue:2", updatedAt: item.updatedAt })).toBe(true);
  });
});

describe("own actions", () => {
  it("match by the fields they carry for 10 minutes; one with only a provider matches nothing", () => {
    const now = Date.now();
    recordInboxAction({ provider: "github", kind: "issue", repo: "O/R ", number: 1 }, now - 11 * 60_000);
    expect(consumeInboxAction({ provider: "github", kind: "issue", repo: "o/r", number: 1 }, now)).toBe(false);
    recordInboxAction({ provider: "github" }, now);
    expect(consumeInboxAction({ provider: "github", kind: "issue", repo: "o/r", number: 1 }, now)).toBe(false);
    recordInboxAction({ provider: "linear", id: "abc" }, now);
    expect(consumeInboxAction({ provider: "jira", id: "abc" }, now)).toBe(false);
    expect(consumeInboxAction({ provider: "linear", id: "abc", kind: "linear" }, now)).toBe(true);
    expect(consumeInboxAction({ provider: "linear", id: "abc", kind: "linear" }, now)).toBe(false);
  });
});

describe("filters", () => {
  const now = Date.parse("2026-12-05T12:00:00Z");
  const items = [
    row({ number: 1, draft: true }),
    row({ number: 2, state: "merged", kind: "pr" }),
    row({ number: 3, state: "closed", updatedAt: "2026-11-27T11:00:00Z" }),
    row({ number: 4, updatedAt: "" }),
    toInboxItem("linear", { ...row({ number: 5 }), identifier: "ENG-5", stateType: "completed" }, ""),
  ];
  it.each([
    ["only Draft (no filter for Linear)", { draft: true }, "open", [1, 5]],
    ["Open and Merged", { open: true, merged: true }, "all", [2, 4]],
    ["Merged alone (no filter for Linear)", { merged: true }, "all", [2, 5]],
    ["none", {}, "all", [1, 2, 3, 4, 5]],
  ])("%s", (_n, ticks, state, numbers) => {
    const filters = { ...defaultInboxFilters(), status: { ...defaultInboxFilters().status, ...ticks } };
    expect(inboxQueryState(filters)).toBe(state);
    const shown = applyInboxFilters(items, filters, "", now).map((i) => i.number);
    expect(shown).toEqual(numbers);
  });

  it("7d drops an item updated 8 days ago and one with no time; the search reads kind words and labels", () => {
    const shown = applyInboxFilters(items, { ...defaultInboxFilters(), time: "7d" }, "", now).map((i) => i.number);
    expect(shown).toEqual([1, 2, 5]);
    expect(filterInboxItems(items, " PULL request ").map((i) => i.number)).toEqual([2]);
    expect(filterInboxItems(items, "eng-5").map((i) => i.number)).toEqual([5]);
    expect(inboxStatusLabel(items[4])).toBe("Closed");
    expect(attentionReasonLabel("some__new_reason")).toBe("Some new reason");
  });

  it("stored values fall back field by field", () => {
    localStorage.setItem(INBOX_FILTERS_KEY, JSON.stringify({ assignedToMe: "yes", hiddenKinds: ["pr", "epic", 3], time: "1y", status: { open: true, draft: 1 }, hiddenProjects: ["/w/a", ""] }));
    expect(readInboxFilters()).toEqual({ ...defaultInboxFilters(), hiddenKinds: ["pr"], hiddenProjects: ["/w/a"], status: { open: true, draft: false, closed: false, merged: false } });
    localStorage.setItem(INBOX_CONNECTIONS_KEY, JSON.stringify({ github: false, linear: "true" }));
    expect(readInboxConnections()).toEqual({ github: false, linear: null, jira: null, gitlab: null, azuredevops: null });
  });

  it("the agent prompt names the item and, for trackers, the note", () => {
    expect(workItemPrompt(row({ number: 2, kind: "pr", provider: "gitlab", title: "" }), "ignored")).toBe("Work on this GitLab merge request:\n\nGitLab merge request #2\nhttps://github.com/o/r/issues/2\n");
    expect(workItemPrompt(items[4], " look ")).toBe("Work on this Linear issue:\n\nENG-5 Item 5\nhttps://github.com/o/r/issues/5\n\nlook\n");
  });
});
