import { afterEach, describe, expect, it, vi } from "vitest";
import {
  categoryWindow,
  customMuteTime,
  muteChoices,
  muteUntilForChoice,
  notificationProjectForInboxItem,
  notificationProjectForPath,
  notificationProjects,
  projectNotificationAllowed,
  readProjectPrefs,
  registerNotificationProjects,
  subscribeProjectPrefs,
  updateProjectNotificationPrefs,
} from "./projectPrefs";

afterEach(() => {
  window.localStorage.clear();
  vi.useRealTimers();
});

describe("project notification preferences", () => {
  it("keeps events of a mute silent for good and lets later ones pass", () => {
    const cases: { name: string; setup: () => void; at: number; occurredAt: number; allowed: boolean }[] = [
      { name: "no entry", setup: () => {}, at: 10, occurredAt: 5, allowed: true },
      { name: "until resumed", setup: () => updateProjectNotificationPrefs(["p"], { mutedUntil: null }, 100), at: 500, occurredAt: 400, allowed: false },
      {
        name: "resumed: an event of the mute",
        setup: () => (updateProjectNotificationPrefs(["p"], { mutedUntil: null }, 100), updateProjectNotificationPrefs(["p"], { mutedUntil: undefined }, 300)),
        at: 500,
        occurredAt: 200,
        allowed: false,
      },
      {
        name: "resumed: a later event",
        setup: () => (updateProjectNotificationPrefs(["p"], { mutedUntil: null }, 100), updateProjectNotificationPrefs(["p"], { mutedUntil: undefined }, 300)),
        at: 500,
        occurredAt: 301,
        allowed: true,
      },
      { name: "until T: at T-1", setup: () => updateProjectNotificationPrefs(["p"], { mutedUntil: 1000 }), at: 2000, occurredAt: 998, allowed: false },
      { name: "until T: after T", setup: () => updateProjectNotificationPrefs(["p"], { mutedUntil: 1000 }), at: 2000, occurredAt: 1000, allowed: true },
      { name: "until T: checked before T", setup: () => updateProjectNotificationPrefs(["p"], { mutedUntil: 1000 }), at: 999, occurredAt: 1000, allowed: false },
      {
        name: "category switched back on ignores older events",
        setup: () => (updateProjectNotificationPrefs(["p"], { disabled: ["agentFinished"] }, 10), updateProjectNotificationPrefs(["p"], { disabled: [] }, 700)),
        at: 900,
        occurredAt: 600,
        allowed: false,
      },
      { name: "another category stays on", setup: () => updateProjectNotificationPrefs(["p"], { disabled: ["reminders"] }), at: 900, occurredAt: 600, allowed: true },
    ];
    for (const c of cases) {
      window.localStorage.clear();
      c.setup();
      expect(projectNotificationAllowed({ projectId: "p", category: "agentFinished", occurredAt: c.occurredAt }, c.at), c.name).toBe(c.allowed);
    }
  });

  it("drops stored values that do not read", () => {
    window.localStorage.setItem(
      "orvex.projectNotifications.v1",
      JSON.stringify({ a: { disabled: ["issues", "nope", "agentInput"], mutedUntil: -5 }, b: { mutedUntil: "x", enabledAfter: { issues: 3, bad: 4, reminders: -1 } }, "": {}, c: 7 }),
    );
    expect(readProjectPrefs()).toEqual({ a: { disabled: ["issues", "agentInput"] }, b: { disabled: [], enabledAfter: { issues: 3 } } });
    expect(categoryWindow("a", "agentFinished")).toEqual({ enabled: true, after: 0 });
    window.localStorage.setItem("orvex.projectNotifications.v1", "[1]");
    expect(readProjectPrefs()).toEqual({});
  });

  it("offers the mute choices and checks the custom form", () => {
    const now = new Date(2026, 0, 5, 21, 5, 30).getTime();
    expect(muteChoices(now).map((c) => c.label)).toEqual(["1 hour (22:05)", "4 hours (Tomorrow, 1:05)", "8 hours (Tomorrow, 5:05)", "Until resumed", "Choose date and time"]);
    expect(muteUntilForChoice("mute:4", now)).toBe(now + 4 * 3_600_000);
    expect(muteUntilForChoice("mute:indefinite", now)).toBeNull();
    expect(muteUntilForChoice("mute:custom", now)).toBeUndefined();
    expect(customMuteTime("2026-01-05T21:05", now)).toEqual({ ok: false, error: "Choose a date and time in the future." });
    expect(customMuteTime("2026-01-05T20:00", now)).toEqual({ ok: false, error: "Choose a date and time in the future." });
    expect(customMuteTime("2026-02-30T10:00", now)).toEqual({ ok: false, error: "Choose a valid date and time." });
    expect(customMuteTime("soon", now)).toEqual({ ok: false, error: "Choose a valid date and time." });
    expect(customMuteTime("2026-01-05T21:06", now)).toEqual({ ok: true, time: new Date(2026, 0, 5, 21, 6).getTime() });
  });

  it("tells subscribers when a timed mute ends by itself", () => {
    vi.useFakeTimers({ now: 10_000 });
    updateProjectNotificationPrefs(["p"], { mutedUntil: 15_000 });
    const calls: number[] = [];
    const stop = subscribeProjectPrefs(() => calls.push(Date.now()));
    vi.advanceTimersByTime(4_999);
    expect(calls).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(calls).toEqual([15_000]);
    updateProjectNotificationPrefs(["p"], { disabled: ["issues"] });
    expect(calls).toHaveLength(2);
    stop();
    updateProjectNotificationPrefs(["p"], { disabled: [] });
    expect(calls).toHaveLength(2);
  });
});

describe("notification projects", () => {
  it("merges entries of one id and finds a folder's project", () => {
    registerNotificationProjects([{ id: "repository:github.com/o/r", name: "o/r", detail: "github.com", kind: "repository", paths: ["/w/a"] }]);
    registerNotificationProjects([{ id: "repository:github.com/o/r", name: "o/r", detail: "github.com", kind: "repository", paths: ["/w/b"] }]);
    expect(notificationProjects()).toHaveLength(1);
    expect(notificationProjects()[0].paths).toEqual(["/w/a", "/w/b"]);
    expect(notificationProjectForPath("/w/b/")?.id).toBe("repository:github.com/o/r");
    expect(notificationProjectForPath("/w/c")).toMatchObject({ id: "local:/w/c", name: "c", kind: "local" });
    expect(notificationProjectForPath("~")).toBeNull();
  });

  it("names inbox items' projects by provider", () => {
    const cases: [Parameters<typeof notificationProjectForInboxItem>[0], string][] = [
      [{ provider: "jira", url: "not a url", teamId: "T1" }, "jira:unknown:project:T1"],
      [{ provider: "jira", url: "https://Acme.atlassian.net/browse/X-1", repo: "Web" }, "jira:acme.atlassian.net:project:web"],
      [{ provider: "linear", projectId: " p9 ", teamId: "t" }, "linear:project:p9"],
      [{ provider: "linear", teamId: "t" }, "linear:team:t:unassigned"],
      [{ provider: "github", repo: "O/R", repoUrl: "git@GitHub.com:O/R.git" }, "repository:github.com/o/r"],
      [{ provider: "gitlab", repo: "solo" }, "repository:gitlab:solo"],
    ];
    for (const [item, id] of cases) expect(notificationProjectForInboxItem(item).id).toBe(id);
  });
});
