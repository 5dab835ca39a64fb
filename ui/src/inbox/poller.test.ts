import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { isInboxItemUnseen, recordInboxAction } from "../github";
import { installTrackers } from "../trackers";
import { resetInboxCaches } from "./aggregate";
import { LINKED_SEEN_KEY, markLinkedSessionSeen, readLinkedSessionSeen, startInboxPoller } from "./poller";

let bridge: FakeBridge;
let issues: { number: number; updatedAt: string }[] = [];
const row = (r: { number: number; updatedAt: string }) => ({ kind: "issue", title: `I${r.number}`, url: "", state: "open", labels: [], assignees: [], draft: false, repo: "o/r", ...r });

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
  bridge = new FakeBridge().install();
  localStorage.clear();
  installTrackers();
  resetInboxCaches();
  for (const name of ["linear_status", "jira_status", "gitlab_status", "azure_devops_status"]) bridge.handle(name, () => ({ connected: false }));
  bridge.handle("git_github_repositories", () => ["o/r"]);
  bridge.handle("git_github_work_items", (args) => (args.kind === "issue" ? issues.map(row) : []));
  issues = [{ number: 1, updatedAt: "2026-12-01T00:00:00Z" }, { number: 2, updatedAt: "2026-12-01T00:00:00Z" }];
});
afterEach(() => vi.useRealTimers());

const settle = async () => {
  for (let i = 0; i < 6; i++) await flush();
};

describe("the background poll", () => {
  it("learns on the first poll, raises one alert for two changes, keeps the user's own change quiet and marks it read", async () => {
    const alerts: number[] = [];
    const poller = startInboxPoller({ recents: ["/w/a"], currentFolder: null, alert: (f) => (alerts.push(f.item.number), true), linkedChats: () => [{ sessionId: "chat-1", key: "o/r:issue:3" }] });
    await settle();
    expect(alerts).toEqual([]);
    issues = [{ number: 1, updatedAt: "2026-12-02T00:00:00Z" }, { number: 2, updatedAt: "2026-12-02T00:00:00Z" }];
    await poller.poll(true);
    expect(alerts).toHaveLength(1);

    issues = [...issues, { number: 3, updatedAt: "2026-12-03T00:00:00Z" }];
    recordInboxAction({ provider: "github", kind: "issue", repo: "o/r", number: 3 });
    await settle();
    expect(alerts).toHaveLength(1);
    expect(isInboxItemUnseen({ key: "github:o/r:issue:3", updatedAt: "2026-12-03T00:00:00Z" })).toBe(false);
    expect(readLinkedSessionSeen()["chat-1"]).toBe(Date.parse("2026-12-03T00:00:00Z"));
    poller.stop();
  });

  it("ticks every 30 s and polls every 2 minutes, every 5 while the window is hidden", async () => {
    let hidden = false;
    const poller = startInboxPoller({ recents: ["/w/a"], currentFolder: null, hidden: () => hidden, now: () => Date.now() });
    await settle();
    const rounds = () => bridge.commands("git_github_work_items").length / 2;
    expect(rounds()).toBe(1);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(rounds()).toBe(1);
    await vi.advanceTimersByTimeAsync(30_000);
    await settle();
    expect(rounds()).toBe(2);
    hidden = true;
    await vi.advanceTimersByTimeAsync(240_000);
    await settle();
    expect(rounds()).toBe(2);
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(rounds()).toBe(3);
    poller.stop();
  });
});

describe("linked chats' activity", () => {
  it("tells a chat of activity after its own update and its seen time; a chat without a time starts from the item's", async () => {
    const heard: Map<string, { since: number; updatedAt: number }>[] = [];
    const chatTime = Date.parse("2026-11-30T00:00:00Z");
    const chats = [
      { sessionId: "old", key: "o/r:issue:1", updatedAt: chatTime },
      { sessionId: "fresh", key: "o/r:issue:2" },
      { sessionId: "gone", key: "o/r:issue:1", updatedAt: chatTime, archived: true },
    ];
    const poller = startInboxPoller({ recents: ["/w/a"], currentFolder: null, linkedChats: () => chats, onLinkedUpdates: (u) => heard.push(u) });
    await settle();
    const first = heard[heard.length - 1];
    expect([...first.keys()]).toEqual(["old"]);
    expect(first.get("old")).toMatchObject({ since: chatTime, updatedAt: Date.parse("2026-12-01T00:00:00Z") });
    expect(readLinkedSessionSeen().fresh).toBe(Date.parse("2026-12-01T00:00:00Z"));

    markLinkedSessionSeen("old", Date.parse("2026-12-01T00:00:00Z"));
    expect(heard[heard.length - 1].size).toBe(0);
    issues = [{ number: 1, updatedAt: "2026-12-01T00:00:00Z" }, { number: 2, updatedAt: "2026-12-05T00:00:00Z" }];
    await poller.poll(true);
    const last = heard[heard.length - 1];
    expect([...last.keys()]).toEqual(["fresh"]);
    expect(last.get("fresh")).toMatchObject({ since: Date.parse("2026-12-01T00:00:00Z"), updatedAt: Date.parse("2026-12-05T00:00:00Z") });
    poller.stop();
  });
});

describe("linked chats' seen times", () => {
  it("never move back and keep the 500 latest; bad stored entries are dropped", () => {
    localStorage.setItem(LINKED_SEEN_KEY, JSON.stringify({ "": 5, bad: "x", kept: 10 }));
    expect(readLinkedSessionSeen()).toEqual({ kept: 10 });
    for (let i = 0; i < 505; i++) markLinkedSessionSeen(`c${i}`, 1000 + i);
    markLinkedSessionSeen("c504", 1);
    const seen = readLinkedSessionSeen();
    expect(Object.keys(seen)).toHaveLength(500);
    expect(seen.c504).toBe(1504);
    expect(seen.c4).toBeUndefined();
    expect(seen.kept).toBeUndefined();
  });
});
