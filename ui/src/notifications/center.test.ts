import { afterEach, describe, expect, it } from "vitest";
import {
  addAutomationNotice,
  addNotificationCenterItem,
  applyPhoneAction,
  notificationCenterItems,
  phoneFeedItems,
  readPhoneAction,
  shortenNotificationBody,
} from "./center";

afterEach(() => window.localStorage.clear());

describe("the notification center", () => {
  it("keeps one item per key, newest first, at most 100", () => {
    for (let i = 0; i < 105; i++) addNotificationCenterItem({ key: `s${i}:finished`, at: i, kind: "finished", title: `T${i}`, body: "b" });
    addNotificationCenterItem({ key: "s104:finished", at: 200, kind: "finished", title: "again", body: "b" });
    const items = notificationCenterItems();
    expect(items).toHaveLength(100);
    expect(items[0]).toMatchObject({ id: "s104:finished", title: "again", read: false });
    expect(items.filter((i) => i.id === "s104:finished")).toHaveLength(1);
  });

  it("shortens a reply to one paragraph of 240 characters", () => {
    expect(shortenNotificationBody("\n\n  first   line\nsame  \n\nsecond")).toBe("first line same");
    const long = shortenNotificationBody("x".repeat(300));
    expect([...long]).toHaveLength(240);
    expect(long.endsWith("…")).toBe(true);
  });

  it("applies the phone's edits and publishes the list as the phone reads it", () => {
    addNotificationCenterItem({ key: "a:finished", at: 1, kind: "finished", title: "A", body: "b", cwd: "/w/my app", model: "m1", sessionId: "a" });
    addNotificationCenterItem({ key: "b:approval:7", at: 2, kind: "approval", title: "B", body: "b", seenOnDesktop: true });
    addAutomationNotice({ name: "Nightly" }, "failed", "boom");
    const feed = phoneFeedItems(notificationCenterItems(), { project: () => "My app", model: (id) => (id === "m1" ? "Model One" : "") });
    expect(feed[0]).toMatchObject({ kind: "automationFailed", title: "Nightly", body: "Run failed: boom" });
    expect(feed[1]).toEqual({ id: "b:approval:7", kind: "approval", title: "B", body: "b", at: 2, read: false, seenOnDesktop: true, requestId: 7 });
    expect(feed[2]).toMatchObject({ projectId: "%2Fw%2Fmy%20app", projectName: "My app", modelName: "Model One", sessionId: "a" });

    const cases: [unknown, unknown][] = [
      [{ action: "dismiss", ids: ["a:finished", ""] }, null],
      [{ action: "dismiss" }, null],
      [{ action: "read", ids: null }, { action: "read" }],
      [{ action: "read", ids: [3] }, null],
      [{ action: "other" }, null],
      ["clear", null],
    ];
    for (const [payload, read] of cases) expect(readPhoneAction(payload)).toEqual(read);
    applyPhoneAction(readPhoneAction({ action: "dismiss", ids: ["a:finished"] })!);
    expect(notificationCenterItems().map((i) => i.id)).not.toContain("a:finished");
    applyPhoneAction(readPhoneAction({ action: "read" })!);
    expect(notificationCenterItems().every((i) => i.read)).toBe(true);
    applyPhoneAction({ action: "clear" });
    expect(notificationCenterItems()).toEqual([]);
  });
});
