import { beforeEach, describe, expect, it } from "vitest";
import type { GithubWorkItem } from "../github";
import { clearGithubTabCache, createGithubTabLoader, GITHUB_TAB_FRESH_MS, type GithubTabDeps, type GithubTabState } from "./sidebarTab";

const item = (kind: "pr" | "issue", number: number, updatedAt: string): GithubWorkItem => ({ kind, number, title: `t${number}`, url: `u${number}`, state: "open", updatedAt, labels: [], assignees: [], draft: false, repo: "o/r" });

function harness(over: Partial<GithubTabDeps> = {}) {
  const states: GithubTabState[] = [];
  let clock = 1_000_000;
  const lists: string[] = [];
  const deps: GithubTabDeps = {
    status: async () => ({ connected: true, installed: true, authenticated: true }),
    repo: async () => "o/r",
    list: async (_cwd, _repo, kind) => {
      lists.push(kind);
      return kind === "pr" ? [item("pr", 1, "2026-01-01T00:00:00Z")] : [item("issue", 2, "2026-02-01T00:00:00Z")];
    },
    now: () => clock,
    ...over,
  };
  const loader = createGithubTabLoader(deps, (s) => states.push(s));
  return { loader, states, lists, tick: (ms: number) => (clock += ms), last: () => states[states.length - 1] };
}

beforeEach(() => clearGithubTabCache());

describe("the GitHub tab's loading", () => {
  it("checks, loads both lists newest first, then serves the cache for two minutes", async () => {
    const h = harness();
    await h.loader.load("/w", false);
    expect(h.states.map((s) => s.status)).toEqual(["checking", "loading", "ready"]);
    const ready = h.last();
    expect(ready.status === "ready" && ready.items.map((i) => i.number)).toEqual([2, 1]);
    h.tick(GITHUB_TAB_FRESH_MS - 1);
    await h.loader.load("/w", false);
    expect(h.lists.length).toBe(2);
    h.tick(2);
    await h.loader.load("/w", false);
    expect(h.lists.length).toBe(4);
    expect(h.states.slice(-2).map((s) => s.status === "ready" && s.refreshing)).toEqual([true, false]);
  });

  it.each([
    ["remote folder", {}, true, "remote"],
    ["gh not connected", { status: async () => ({ connected: false, installed: true, authenticated: false }) }, false, "disconnected"],
    ["status call failing", { status: () => Promise.reject(new Error("no gh")) }, false, "disconnected"],
    ["no repository", { repo: () => Promise.reject(new Error("not a GitHub repository")) }, false, "no-repo"],
    ["lists failing without a cache", { list: () => Promise.reject(new Error("HTTP 500")) }, false, "error"],
  ] as const)("%s", async (_name, over, remote, status) => {
    const h = harness(over as Partial<GithubTabDeps>);
    await h.loader.load("/w", remote);
    expect(h.last().status).toBe(status);
  });

  it("keeps the cached rows as stale when a refresh fails, and tries again", async () => {
    let fail = false;
    const h = harness({ list: async (_c, _r, kind) => (fail ? Promise.reject(new Error("down")) : [item(kind, kind === "pr" ? 1 : 2, "2026-01-01T00:00:00Z")]) });
    await h.loader.load("/w", false);
    fail = true;
    await h.loader.load("/w", false, true);
    const stale = h.last();
    expect(stale.status === "ready" && stale.stale && stale.items.length).toBe(2);
    fail = false;
    const retry = h.loader.load("/w", false, true);
    await Promise.resolve();
    await retry;
    expect(h.states.some((s) => s.status === "ready" && s.stale && s.refreshing)).toBe(true);
    expect(h.last()).toMatchObject({ status: "ready", stale: false, refreshing: false });
  });

  it("drops an answer that arrives after the folder changed", async () => {
    const waiting: ((items: GithubWorkItem[]) => void)[] = [];
    const h = harness({
      repo: async (cwd) => (cwd === "/old" ? "o/old" : "o/new"),
      list: (cwd) => (cwd === "/old" ? new Promise((r) => waiting.push(r)) : Promise.resolve([item("pr", 9, "2026-01-01T00:00:00Z")])),
    });
    const old = h.loader.load("/old", false);
    await new Promise((r) => setTimeout(r, 0));
    await h.loader.load("/new", false);
    for (const release of waiting) release([item("pr", 1, "2026-01-01T00:00:00Z")]);
    await old;
    const last = h.last();
    expect(last.status === "ready" && last.repo).toBe("o/new");
    expect(last.status === "ready" && last.items.map((i) => i.number)).toEqual([9, 9]);
  });
});
