import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { updateProjectNotificationPrefs } from "../notifications";
import { createReminderClient, deliveryPreferences, dueReminders, type SessionReminder } from "./reminders";

const reminder = (sessionId: string, dueAt: number, cwd = "/work/app"): SessionReminder => ({ sessionId, dueAt, firedAt: null, title: "claude · Fix", harness: "claude", cwd });

/** The reminder store at the bridge: a clear with an expected time leaves a moved reminder alone. */
function reminderStore(bridge: FakeBridge) {
  const rows = new Map<string, SessionReminder>();
  bridge.handle("reminder_list", () => [...rows.values()]);
  bridge.handle("reminder_configure", () => null);
  bridge.handle("reminder_register_window", () => null);
  bridge.handle("reminder_set", ({ sessionIds, dueAt }) => {
    if (Number(dueAt) <= 0) throw new Error("Choose a reminder time in the future.");
    for (const id of sessionIds as string[]) rows.set(id, reminder(id, Number(dueAt)));
    return null;
  });
  bridge.handle("reminder_clear", ({ sessionIds, expectedDueAt }) => {
    for (const id of sessionIds as string[]) if (expectedDueAt === null || rows.get(id)?.dueAt === expectedDueAt) rows.delete(id);
    return null;
  });
  return rows;
}

describe("the window's reminders", () => {
  let bridge: FakeBridge;
  let rows: Map<string, SessionReminder>;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    rows = reminderStore(bridge);
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  const host = () => {
    const toasts: string[] = [];
    const opened: string[] = [];
    return {
      toasts,
      opened,
      host: {
        onOpenSession: async (id: string) => void opened.push(id),
        ensureSaved: async (ids: readonly string[]) => {
          if (ids.includes("unsent")) throw new Error("Send a message in this conversation before setting a reminder.");
        },
        toast: (title: string, message: string) => void toasts.push(`${title}: ${message}`),
      },
    };
  };

  it("shows as due only reminders of delivered projects that were due at the last load", () => {
    const list = [reminder("a", 100), reminder("later", 300), reminder("home", 100, "~"), reminder("remote", 100, "remote://box/app")];
    expect(dueReminders(list, 200).map((r) => r.sessionId)).toEqual(["a"]);
  });

  it("follows the project's notification preferences: a muted project or switched-off reminders stay quiet, and the core gets the same rule", () => {
    const list = [reminder("a", 100), reminder("b", 100, "/work/other"), reminder("c", 100, "/work/third")];
    updateProjectNotificationPrefs(["local:/work/app"], { mutedUntil: null });
    updateProjectNotificationPrefs(["local:/work/other"], { disabled: ["reminders"] });
    updateProjectNotificationPrefs(["local:/work/third"], { mutedUntil: 150 });
    expect(dueReminders(list, 200).map((r) => r.sessionId)).toEqual([]);
    expect(deliveryPreferences(list).projectRules).toEqual({ a: { enabled: false, after: 0 }, b: { enabled: false, after: 0 }, c: { enabled: true, after: 149 } });
    updateProjectNotificationPrefs(["local:/work/app"], { mutedUntil: undefined }, 50);
    // Resumed at 50: the reminder due at 100 is after the resume and is delivered.
    expect(dueReminders(list, 200).map((r) => r.sessionId)).toEqual(["a"]);
    window.localStorage.removeItem("orvex.projectNotifications.v1");
  });

  it("dismisses a due reminder by its own time, so one another window moved stays", async () => {
    let now = 1000;
    const h = host();
    const client = createReminderClient(h.host, () => now);
    rows.set("s", reminder("s", 900));
    await client.refresh();
    expect(client.due().map((r) => r.sessionId)).toEqual(["s"]);
    // Another window moves it before this one dismisses the old time.
    rows.set("s", reminder("s", 5000));
    client.dismissDue("s");
    await new Promise((r) => setTimeout(r, 10));
    expect(bridge.commands("reminder_clear").at(-1)!.args).toEqual({ sessionIds: ["s"], expectedDueAt: 900 });
    expect(rows.get("s")?.dueAt).toBe(5000);
    now = 6000;
    await client.refresh();
    expect(client.due().map((r) => r.dueAt)).toEqual([5000]);
  });

  it("opens a taken request here, then clears it by the request's time; failures show the Reminder toast", async () => {
    const h = host();
    const client = createReminderClient(h.host);
    rows.set("s", reminder("s", 900));
    bridge.handle("reminder_take_open", () => ({ sessionId: "s", dueAt: 900 }));
    await client.takeOpenRequest();
    expect(h.opened).toEqual(["s"]);
    expect(rows.has("s")).toBe(false);
    await client.schedule(["unsent"], 5000);
    await client.schedule(["s"], -1);
    expect(h.toasts).toEqual(["Reminder: Send a message in this conversation before setting a reminder.", "Reminder: Choose a reminder time in the future."]);
    expect(bridge.commands("reminder_set")).toHaveLength(1);
  });

  it("keeps the list and reports a failed load; answers after closing are dropped", async () => {
    const client = createReminderClient(host().host);
    rows.set("s", reminder("s", 900));
    await client.refresh();
    bridge.handle("reminder_list", () => {
      throw new Error("database is locked");
    });
    await client.refresh();
    expect(client.get()).toMatchObject({ error: "database is locked" });
    expect(client.get().reminders).toHaveLength(1);
    bridge.handle("reminder_list", () => []);
    const pending = client.refresh();
    client.close();
    await pending;
    expect(client.get().reminders).toHaveLength(1);
    expect(bridge.commands("reminder_configure")[0].args.preferences).toMatchObject({ notificationsEnabled: false, sound: true, projectRules: { s: { enabled: true, after: 0 } } });
  });
});
