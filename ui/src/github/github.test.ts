import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { resolveWorkItemFromText } from "../workItems";
import { githubRepoForFolder, githubWorkItemLookup, resetGithubCaches, type GithubCliStatus } from "./client";
import { connectionTexts, createConnectionCheck, type ConnectionState } from "./connection";
import { OWN_ACTION_MS, recentInboxActions, recordInboxAction, subscribeInboxActions } from "./ownActions";
import { dismissGithubStarPrompt, refreshGithubStarPrompt, resetStarPrompt, STAR_PROMPT_DISMISSED_KEY, starOwnRepository, starPromptState, subscribeStarPrompt } from "./starPrompt";

let bridge: FakeBridge;

// The core stands at the bridge; each command is recorded.
beforeEach(() => {
  bridge = new FakeBridge().install();
  bridge.handle("plugin:opener|open_url", () => null);
  localStorage.clear();
  resetStarPrompt();
  resetGithubCaches();
});

afterEach(() => resetStarPrompt());

const deferred = <T>() => {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
};

describe("the star prompt", () => {
  it("asks once at start, shows on notStarred and hides on starred", async () => {
    bridge.handle("github_orvex_star_status", () => "notStarred");
    await Promise.all([refreshGithubStarPrompt(), refreshGithubStarPrompt()]);
    expect(starPromptState()).toBe("visible");
    await refreshGithubStarPrompt();
    expect(bridge.commands("github_orvex_star_status")).toHaveLength(1);
    bridge.handle("github_orvex_star_status", () => "starred");
    await refreshGithubStarPrompt(true);
    expect(starPromptState()).toBe("hidden");
  });

  it("an unavailable first answer hides it; later ones leave the shown prompt alone", async () => {
    bridge.handle("github_orvex_star_status", () => "unavailable");
    await refreshGithubStarPrompt();
    expect(starPromptState()).toBe("hidden");
    bridge.handle("github_orvex_star_status", () => "notStarred");
    await refreshGithubStarPrompt(true);
    expect(starPromptState()).toBe("visible");
    bridge.handle("github_orvex_star_status", () => {
      throw new Error("API rate limit exceeded");
    });
    await refreshGithubStarPrompt(true);
    expect(starPromptState()).toBe("visible");
  });

  it("a dismissed prompt never asks GitHub", async () => {
    bridge.handle("github_orvex_star_status", () => "notStarred");
    dismissGithubStarPrompt();
    expect(localStorage.getItem(STAR_PROMPT_DISMISSED_KEY)).toBe("1");
    resetStarPrompt();
    await refreshGithubStarPrompt(true);
    expect(starPromptState()).toBe("hidden");
    expect(bridge.commands("github_orvex_star_status")).toHaveLength(0);
  });

  it("two presses send one star; a failure shows the prompt again", async () => {
    const star = deferred<null>();
    bridge.handle("github_star_orvex", () => star.promise);
    resetStarPrompt("visible");
    const seen: string[] = [];
    const stop = subscribeStarPrompt((s) => seen.push(s));
    const first = starOwnRepository();
    const second = starOwnRepository();
    expect(starPromptState()).toBe("starring");
    star.reject(new Error("HTTP 401"));
    await Promise.all([first, second]);
    stop();
    expect(bridge.commands("github_star_orvex")).toHaveLength(1);
    expect(seen).toEqual(["starring", "visible"]);
    // The repository's page opens so the user can star it by hand.
    expect(bridge.commands("plugin:opener|open_url").map((c) => c.args)).toEqual([{ url: "https://github.com/acme/orvex" }]);
    bridge.handle("github_star_orvex", () => null);
    await starOwnRepository();
    expect(starPromptState()).toBe("hidden");
  });
});

describe("the connection row", () => {
  const texts = (status: GithubCliStatus | null, loading = false) => connectionTexts({ status, loading, error: null });

  it("reads the tool's state", () => {
    expect(texts({ connected: true, installed: true, authenticated: true })).toMatchObject({ status: "Connected", installGuide: false });
    expect(texts({ connected: false, installed: true, authenticated: false })).toMatchObject({
      status: "Sign in required",
      description: "Run gh auth login in a terminal, complete the sign-in flow, then check again.",
      installGuide: false,
    });
    const missing = texts({ connected: false, installed: false, authenticated: false });
    expect(missing.status).toBe("Not installed");
    expect(missing.description).toBe("Install GitHub CLI from cli.github.com, run gh auth login in a terminal, then check again.");
    expect(missing.installGuide).toBe(true);
    expect(texts(null, true)).toMatchObject({ status: "Checking", installGuide: false });
  });

  it("applies only the newest check's answer and drops answers after leaving", async () => {
    const answers = [deferred<GithubCliStatus>(), deferred<GithubCliStatus>()];
    let n = 0;
    bridge.handle("git_github_status", () => answers[n++].promise);
    const states: ConnectionState[] = [];
    const check = createConnectionCheck((s) => states.push(s));
    const first = check.check();
    const second = check.check();
    answers[1].resolve({ connected: false, installed: true, authenticated: false });
    answers[0].resolve({ connected: true, installed: true, authenticated: true });
    await Promise.all([first, second]);
    expect(check.state()).toEqual({ status: { connected: false, installed: true, authenticated: false }, loading: false, error: null });

    bridge.handle("git_github_status", () => {
      throw new Error("boom");
    });
    await check.check();
    expect(check.state().error).toBe("boom");
    expect(check.state().status?.installed).toBe(true);

    const late = deferred<GithubCliStatus>();
    bridge.handle("git_github_status", () => late.promise);
    const pending = check.check();
    check.dispose();
    late.resolve({ connected: true, installed: true, authenticated: true });
    await pending;
    expect(check.state().status?.connected).toBe(false);
  });
});

describe("the folder lookups", () => {
  it("shares one repository read per folder and keeps it", async () => {
    bridge.handle("git_github_repo", () => "acme/widgets");
    const [a, b] = await Promise.all([githubRepoForFolder("/w/p"), githubRepoForFolder("/w/p/")]);
    expect([a, b]).toEqual(["acme/widgets", "acme/widgets"]);
    await githubRepoForFolder("/w/p");
    expect(bridge.commands("git_github_repo")).toHaveLength(1);
  });

  it("names linked items through them; without a repository nothing", async () => {
    bridge.handle("git_github_repo", () => "acme/widgets");
    bridge.handle("git_pr_status", () => ({ number: 9, title: "t", url: "https://github.com/acme/widgets/pull/9", state: "open" }));
    expect((await resolveWorkItemFromText("look at PR #12", "/w/p", githubWorkItemLookup))?.url).toBe("https://github.com/acme/widgets/pull/12");
    expect((await resolveWorkItemFromText("fix this PR", "/w/p", githubWorkItemLookup))?.number).toBe(9);
    bridge.handle("git_github_repo", () => {
      throw new Error("no git remotes found");
    });
    expect(await resolveWorkItemFromText("PR #12", "/w/other", githubWorkItemLookup)).toBeNull();
    await flush();
  });
});

describe("own actions", () => {
  it("are kept ten minutes and announced", () => {
    let heard = 0;
    const stop = subscribeInboxActions(() => heard++);
    recordInboxAction({ provider: "github", kind: "pr", number: 7, projectPath: "/w/p" }, 1_000);
    recordInboxAction({ provider: "github", kind: "pr", number: 8 }, 1_000 + OWN_ACTION_MS - 1);
    expect(recentInboxActions(1_000 + OWN_ACTION_MS - 1).map((a) => a.number)).toEqual([7, 8]);
    expect(recentInboxActions(1_000 + OWN_ACTION_MS).map((a) => a.number)).toEqual([8]);
    stop();
    expect(heard).toBe(2);
  });
});
