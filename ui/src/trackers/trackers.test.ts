import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { clearInboxCaches, recentInboxActions } from "../github";
import { installTrackers } from ".";
import * as gitlab from "./gitlab";
import * as jira from "./jira";
import * as linear from "./linear";

let bridge: FakeBridge;

const deferred = <T>() => {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((a) => (resolve = a));
  return { promise, resolve };
};

const thread = (body: string) => ({ comments: [{ id: "1", body }], truncated: false, reviewDecision: "", baseRefName: "", headRefName: "" });

beforeEach(() => {
  bridge = new FakeBridge().install();
  localStorage.clear();
  installTrackers();
  clearInboxCaches();
});

describe("hidden lists and visible ids", () => {
  const teams = [{ id: "a" }, { id: "b" }, { id: "c" }];
  it.each([
    ["no hidden ids", [], null],
    ["one listed hidden", ["b", "x", "y"], ["a", "c"]],
    ["all hidden", ["a", "b", "c"], []],
    ["none of the listed", ["x"], null],
  ])("%s", (_name, hidden, visible) => {
    expect(linear.linearVisibleTeamIds(teams as linear.LinearTeam[], hidden as string[])).toEqual(visible);
    expect(jira.jiraVisibleProjectIds(teams as jira.JiraProject[], hidden as string[])).toEqual(visible);
  });

  it.each([
    ["not JSON", "{", []],
    ["not a list", '{"a":1}', []],
    ["bad entries dropped", '["a", 1, "", null, "b"]', ["a", "b"]],
  ])("reads %s", (_name, stored, ids) => {
    localStorage.setItem(linear.LINEAR_HIDDEN_TEAMS_KEY, stored as string);
    expect(linear.linearHiddenTeamIds()).toEqual(ids);
  });

  it("writing signals the change", () => {
    let heard = 0;
    window.addEventListener(jira.JIRA_CHANGE_EVENT, () => heard++);
    jira.jiraSetHiddenProjectIds(["1"]);
    expect(jira.jiraHiddenProjectIds()).toEqual(["1"]);
    expect(heard).toBe(1);
  });
});

describe("thread requests", () => {
  it("share one command for one item; force starts another; posting drops the thread", async () => {
    const first = deferred<unknown>();
    let calls = 0;
    bridge.handle("linear_issue_thread", () => (++calls === 1 ? first.promise : thread("second")));
    const a = linear.linearFetchThread("i1");
    const b = linear.linearFetchThread("i1");
    expect(a).toBe(b);
    first.resolve(thread("first"));
    await a;
    expect(linear.linearCachedThread("i1")?.comments[0].body).toBe("first");
    await linear.linearFetchThread("i1", { force: true });
    expect(calls).toBe(2);
    expect(linear.linearCachedThread("i1")?.comments[0].body).toBe("second");

    bridge.handle("linear_issue_comment", () => "https://linear.app/c");
    expect(await linear.linearPostComment("i1", "  hi  ", { parentId: " p1 " })).toBe("https://linear.app/c");
    expect(bridge.commands("linear_issue_comment")[0].args).toEqual({ id: "i1", body: "hi", parentId: "p1" });
    expect(linear.linearCachedThread("i1")).toBeNull();
    expect(recentInboxActions().at(-1)).toMatchObject({ provider: "linear", kind: "linear", id: "i1" });
  });

  it("does not cache a Jira details answer that was pending across a connect", async () => {
    const pending = deferred<unknown>();
    bridge.handle("jira_issue_details", () => pending.promise);
    bridge.handle("jira_set_config", () => ({ connected: true, site: "https://s", email: "e@x" }));
    const details = jira.jiraFetchDetails("K-1");
    await jira.jiraConnect({ site: " s ", email: " e@x ", token: " t " });
    expect(bridge.commands("jira_set_config")[0].args).toEqual({ site: "s", email: "e@x", token: "t" });
    pending.resolve({ body: "old", author: "", authorAvatarUrl: "" });
    expect((await details).body).toBe("old");
    expect(jira.jiraCachedDetails("K-1")).toBeNull();
  });

  it("GitLab caches by item, shares diffs, and clearInboxCaches empties it", async () => {
    let diffs = 0;
    bridge.handle("gitlab_mr_diff", () => (diffs++, { additions: 1, deletions: 0, files: [], patch: "", truncated: false }));
    bridge.handle("gitlab_repo", () => "g/p");
    const [x, y] = [gitlab.gitlabFetchDiff(" G/P ", 3), gitlab.gitlabFetchDiff("g/p", 3)];
    expect(x).toBe(y);
    await x;
    expect(diffs).toBe(1);
    expect(gitlab.gitlabCachedDiff("g/p", 3)?.additions).toBe(1);
    await gitlab.gitlabRepo("/w/a");
    await gitlab.gitlabRepo("/w/a");
    expect(bridge.commands("gitlab_repo")).toHaveLength(1);
    clearInboxCaches();
    expect(gitlab.gitlabCachedDiff("g/p", 3)).toBeNull();
    await gitlab.gitlabRepo("/w/a");
    expect(bridge.commands("gitlab_repo")).toHaveLength(2);
  });

  it("connecting GitLab resets its caches and signals the change", async () => {
    let heard = 0;
    window.addEventListener(gitlab.GITLAB_CHANGE_EVENT, () => heard++);
    bridge.handle("gitlab_set_config", () => ({ connected: false, url: "https://gitlab.example.com" }));
    expect(await gitlab.gitlabDisconnect(" gitlab.example.com ")).toEqual({ connected: false, url: "https://gitlab.example.com" });
    expect(bridge.commands("gitlab_set_config")[0].args).toEqual({ url: "gitlab.example.com", token: "" });
    expect(heard).toBe(1);
    await flush();
  });
});
