// The window's notification wiring with the real turn driver, the real
// automation executor and the shared center list: finished turns and
// automation runs become center items, toasts go to show_notification at
// the bridge, and the bell shows and clears them.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { resetHarnessClientForTests } from "../../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { heldTurnAgent } from "../../turns/testing/agent";
import { createAutomationExecutor, newAutomationDraft, RUN_NOT_STARTED, type AutomationWindow } from "../../automations";
import { notificationCenterItems, updateProjectNotificationPrefs, localNotificationProject } from "../../notifications";
import { createTurnDriver } from "../../turns";
import { answerTurnChecks } from "../../turns/testing/checks";
import { bindSessionHost, createSessionTab, newSession, sessionHostOf, type WorkspaceStore } from "../../workspace";
import { workspaceStoreWith } from "../../workspace/testing/store";
import { TitleBarBell, useNotificationsWiring } from "./notificationsWiring";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let shown: Record<string, unknown>[];
let permission: string;

const agent = () => heldTurnAgent();

let wired: ReturnType<typeof useNotificationsWiring> | null = null;
function Wiring({ store }: { store: WorkspaceStore }) {
  wired = useNotificationsWiring({ store, openSession: () => undefined });
  return <TitleBarBell />;
}

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  localStorage.clear();
  localStorage.setItem("orvex.notifications", "1");
  shown = [];
  bridge.handle("show_notification", (args) => void shown.push(args));
  permission = "granted";
  bridge.handle("notification_permission", () => permission);
  bridge.handle("mobile_phone_notifications_list", () => ({ receiving: false, paired: false, onPhone: [], earlier: [], icons: {} }));
  bridge.handle("mobile_notifications_publish", () => null);
  bridge.handle("automation_run_update", ({ runId, status }) => ({ id: runId, status }));
});
afterEach(cleanup);

function windowOf(store: WorkspaceStore) {
  const host = sessionHostOf(store);
  const unbind = bindSessionHost(host);
  const driver = createTurnDriver(host);
  const win: AutomationWindow = {
    host,
    submit: (id, text, options) => driver.submitTurn(id, text, [], options),
    placeSession: (s) => store.set((st) => ({ sessions: [...st.sessions, s], tabs: [...st.tabs, createSessionTab(s.id)] })),
    focusSession: () => undefined,
    showSessions: () => undefined,
  };
  return { host, driver, unbind, win };
}

describe("the window's notification wiring", () => {
  it("turns a finished turn into the session's center item and a toast, and a muted project into silence", async () => {
    const turns = agent();
    const store = workspaceStoreWith([newSession({ harness: "codex", cwd: "/w/app", id: "s1" })]);
    const w = windowOf(store);
    let changes = 0;
    window.addEventListener("orvex:notification-center-changed", () => changes++);
    render(<Wiring store={store} />);
    w.driver.submitTurn("s1", "hello", []);
    await until(() => turns.length === 1);
    await act(async () => turns[0].end());
    await until(() => notificationCenterItems().length === 1);
    expect(notificationCenterItems()[0]).toMatchObject({ id: "s1:finished", kind: "finished", sessionId: "s1", cwd: "/w/app" });
    await until(() => shown.length === 1);
    expect(shown[0]).toMatchObject({ sessionId: "s1", title: "Orvex-Desktop · app" });

    updateProjectNotificationPrefs([localNotificationProject("/w/app").id], { mutedUntil: null });
    w.driver.submitTurn("s1", "again", []);
    await until(() => turns.length === 2);
    await act(async () => turns[1].end());
    const before = changes;
    await until(() => changes > before);
    expect(shown).toHaveLength(1);
    expect(notificationCenterItems()).toHaveLength(1);
    w.unbind();
  });

  it("keeps toasts back while the desktop denies notifications, and asks again when the window gets the focus", async () => {
    const turns = agent();
    const store = workspaceStoreWith([newSession({ harness: "codex", cwd: "/w/app", id: "s1" })]);
    const w = windowOf(store);
    permission = "denied";
    render(<Wiring store={store} />);
    await until(() => bridge.commands("notification_permission").length > 0);
    w.driver.submitTurn("s1", "hello", []);
    await until(() => turns.length === 1);
    await act(async () => turns[0].end());
    await until(() => notificationCenterItems().length === 1);
    await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
    expect(shown).toEqual([]);

    permission = "granted";
    const asked = bridge.commands("notification_permission").length;
    act(() => void window.dispatchEvent(new Event("focus")));
    act(() => void window.dispatchEvent(new Event("blur")));
    await until(() => bridge.commands("notification_permission").length > asked);
    w.driver.submitTurn("s1", "again", []);
    await until(() => turns.length === 2);
    await act(async () => turns[1].end());
    await until(() => shown.length === 1);
    expect(shown[0]).toMatchObject({ sessionId: "s1" });
    w.unbind();
  });

  it("adds automation runs that end or cannot start to the center, and the bell lists and clears them", async () => {
    const turns = agent();
    const store = workspaceStoreWith([newSession({ harness: "codex", cwd: "/w/other", id: "s0" })]);
    const w = windowOf(store);
    render(<Wiring store={store} />);
    const exec = createAutomationExecutor(w.win, 1000, false);
    const a = { ...newAutomationDraft("/w/app", "codex", "codex:gpt"), id: "a1", name: "Nightly", prompt: "Tidy", nextRunAt: 0, createdAt: 1, updatedAt: 1, operatorMode: false };
    await exec.executeAutomationRun(a, { id: "r1", automationId: "a1", trigger: "scheduled", scheduledFor: 1, createdAt: 1, status: "pending" });
    await until(() => turns.length === 1);
    await act(async () => turns[0].end());
    // The run's session also reports its finished turn, on a timer of its own: both items are awaited, in either order.
    const ofKind = (kind: string) => notificationCenterItems().find((i) => i.kind === kind);
    await until(() => !!ofKind("automationSucceeded") && !!ofKind("finished"));
    expect(ofKind("automationSucceeded")).toMatchObject({ kind: "automationSucceeded", title: "Nightly", body: "Run finished.", cwd: "/w/app" });

    const refusing = createAutomationExecutor({ ...w.win, submit: () => false }, 1000, false);
    await refusing.executeAutomationRun(a, { id: "r2", automationId: "a1", trigger: "scheduled", scheduledFor: 1, createdAt: 1, status: "pending" });
    await until(() => !!ofKind("automationFailed"));
    expect(notificationCenterItems()[0]).toMatchObject({ kind: "automationFailed", body: `Run failed: ${RUN_NOT_STARTED}` });

    fireEvent.click(screen.getByRole("button", { name: "Notifications, unread" }));
    expect(screen.getByText("Automation failed")).toBeTruthy();
    // The run's reply, its success and the refused run.
    expect(screen.getAllByText("Nightly")).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss all notifications" }));
    expect(screen.getByText("No notifications")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("button", { name: "Notifications" })).toBeTruthy();
    w.unbind();
  });

  it("announces a habit's post in the orvo's chat with the title it gives, and nothing for the habit run's own turn", async () => {
    const turns = agent();
    const chat = { ...newSession({ harness: "codex", cwd: "/w/home", id: "chat1" }), title: "Nova chat" };
    const run = { ...newSession({ harness: "codex", cwd: "/w/home", id: "run1" }), title: "Nova · Nightly", ephemeral: true };
    const store = workspaceStoreWith([chat, run]);
    const w = windowOf(store);
    let changes = 0;
    window.addEventListener("orvex:notification-center-changed", () => changes++);
    render(<Wiring store={store} />);
    // The run's own turn ends: no item, no toast.
    w.driver.submitTurn("run1", "Check the nightly build", []);
    await until(() => turns.length === 1);
    await act(async () => turns[0].end());
    await until(() => !store.get().sessions.find((x) => x.id === "run1")?.busy);
    await act(async () => void (await new Promise((r) => setTimeout(r, 0))));
    expect(notificationCenterItems().filter((i) => i.sessionId === "run1")).toEqual([]);
    expect(shown.filter((n) => n.sessionId === "run1")).toEqual([]);
    // The run posts its report to the chat, and the window announces it under the orvo's name.
    store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === "chat1" ? { ...x, blocks: [...x.blocks, { id: "post1", role: "assistant", text: "The nightly build is green.", orvoHabit: { id: "h1", name: "Nightly" } }] } : x)) }) as never);
    const before = changes;
    act(() => wired!.notifyTurnFinished("chat1", "Nova"));
    await until(() => changes > before && notificationCenterItems().some((i) => i.sessionId === "chat1"));
    expect(notificationCenterItems().find((i) => i.sessionId === "chat1")).toMatchObject({ id: "chat1:finished", kind: "finished", title: "Nova", body: "The nightly build is green.", sessionId: "chat1" });
    await until(() => shown.some((n) => n.sessionId === "chat1"));
    expect(shown.find((n) => n.sessionId === "chat1")).toMatchObject({ sessionId: "chat1", title: "Orvex-Desktop · home", subtitle: "The nightly build is green." });
    w.unbind();
  });
});
