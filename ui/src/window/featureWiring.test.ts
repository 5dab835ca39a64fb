// The root's feature wiring on a real store and real session actions, with a
// page bridge that answers as the core would and dialogs a person answers.
import { beforeEach, describe, expect, it } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import { prefs } from "../lib/preferences";
import { createWorkspaceActions } from "./actions";
import { askChatList } from "../activity";
import { createFeatureWiring, DELETE_ASK_CHAT, REMINDER_NEEDS_MESSAGE, signInKey } from "./featureWiring";
import { provideFeatureServices, type InboxItem } from "../workspace";
import { createSessionTab } from "../workspace";
import { createProjectActions, defaultProjectHooks } from "./projectActions";
import type { WindowActions } from "./windowActions";
import { createSessionActions, defaultSessionHooks } from "./sessionActions";
import { newSession, type Session } from "../workspace";
import { createWorkspaceStore } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { createViewStore } from "../workspace";
import { sessionSnapshot, type SyncedSession } from "../remote";

let bridge: FakeBridge;
let dialogs: string[];
let stored: Record<string, unknown>;

beforeEach(() => {
  localStorage.clear();
  dialogs = [];
  stored = {};
  bridge = new FakeBridge().install();
  bridge.handle("plugin:dialog|message", (args) => {
    dialogs.push(String(args.message));
    return "Delete";
  });
  bridge.handle("session_get", (args) => stored[String(args.sessionId)] ?? null);
  bridge.handle("session_upsert", (args) => ({ updatedAt: 1, ...(args.session as object) }));
  bridge.handle("session_delete", () => null);
  bridge.handle("default_cwd", () => "/home/u/work");
  provideFeatureServices({
    inboxItemKey: (item) => `${item.provider}:${item.url}`,
    inboxItemDescription: undefined,
    reportRunEnd: undefined,
    userStoppedTurn: undefined,
    remoteMapping: undefined,
  });
});

function rootWith(sessions: Session[]): WindowActions {
  const tab = createSessionTab(sessions[0].id);
  const store = createWorkspaceStore(testWorkspaceState([tab], sessions));
  const tabs = createWorkspaceActions(store);
  const views = createViewStore();
  const sessionActions = createSessionActions(store, tabs, { ...defaultSessionHooks, closeSurfaces: views.closeSurfaces });
  const projects = createProjectActions(store, tabs, sessionActions, { ...defaultProjectHooks, closeSurfaces: views.closeSurfaces });
  return { store, tabs, sessions: sessionActions, projects, views };
}

const used = (id: string, cwd = "/p", extra: Partial<Session> = {}): Session => ({
  ...newSession({ id, cwd }),
  blocks: [{ id: `${id}-u`, role: "user", text: "hello" }],
  ...extra,
});

const item: InboxItem = { title: "Flaky build", url: "https://example.test/pr/7", provider: "github", projectPath: null };

describe("inbox questions", () => {
  it("makes one Ask session for two simultaneous requests of one item, in the project folder, never stored", async () => {
    let release!: (text: string) => void;
    provideFeatureServices({ inboxItemDescription: () => new Promise<string>((resolve) => (release = resolve)) });
    const root = rootWith([used("a")]);
    const wiring = createFeatureWiring(root);
    const one = wiring.inboxAskSession(item);
    const two = wiring.inboxAskSession({ ...item });
    await flush();
    release("CI fails on the second run.");
    const [a, b] = await Promise.all([one, two]);
    expect(a).toBe(b);
    const asks = root.store.get().sessions.filter((s) => s.inboxAsk);
    expect(asks).toHaveLength(1);
    expect(asks[0]).toMatchObject({ title: "Ask · Flaky build", cwd: "/p", inboxAsk: { key: "github:https://example.test/pr/7", description: "CI fails on the second run." } });
    // A later request finds the live session.
    expect(await wiring.inboxAskSession(item)).toBe(a);
    const { isPersistable } = await import("./services");
    expect(isPersistable({ ...asks[0], blocks: [{ id: "u", role: "user", text: "why?" }] })).toBe(false);
  });

  it("rejects only the request whose description fetch failed", async () => {
    provideFeatureServices({ inboxItemDescription: (i) => (i.url.endsWith("/1") ? Promise.reject(new Error("403 from the tracker")) : Promise.resolve("body")) });
    const wiring = createFeatureWiring(rootWith([used("a")]));
    await expect(wiring.inboxAskSession({ ...item, url: "https://x.test/1" })).rejects.toThrow("403 from the tracker");
    await expect(wiring.inboxAskSession({ ...item, url: "https://x.test/2" })).resolves.toEqual(expect.any(String));
  });
});

describe("activity Ask chats", () => {
  it("deleting the shown one after the question opens the last remaining one, then none", async () => {
    const root = rootWith([used("a"), used("ask-1", "/p"), used("ask-2", "/p")]);
    askChatList.add("ask-1");
    askChatList.add("ask-2");
    const wiring = createFeatureWiring(root);
    await wiring.openActivityAsk("ask-2");
    expect(wiring.get().activityAsk).toEqual({ id: "ask-2", status: "idle" });
    await wiring.deleteActivityAsk("ask-2");
    expect(dialogs).toContain(DELETE_ASK_CHAT);
    expect(wiring.get().activityAsk).toEqual({ id: "ask-1", status: "idle" });
    expect(askChatList.get()).toEqual({ ids: ["ask-1"], lastOpenId: "ask-1" });
    await wiring.deleteActivityAsk("ask-1");
    expect(wiring.get().activityAsk).toEqual({ id: null, status: "idle" });
    expect(root.store.get().sessions.map((s) => s.id)).toEqual(["a"]);
  });

  it("leaves only the newer of two empty chats after the next open, and drops chats whose session is gone", async () => {
    const root = rootWith([used("a"), newSession({ id: "empty-1", cwd: "/s/empty-1" }), newSession({ id: "empty-2", cwd: "/s/empty-2" })]);
    bridge.handle("session_list_scratch", () => [{ id: "saved-ask", cwd: "/s/saved-ask", harness: "claude", title: "Last week", updatedAt: 5 }]);
    stored["saved-ask"] = used("saved-ask", "/s/saved-ask");
    for (const id of ["gone", "empty-1", "saved-ask", "empty-2"]) askChatList.add(id);
    const wiring = createFeatureWiring(root);
    await wiring.openActivityAsk("saved-ask");
    expect(askChatList.get()).toEqual({ ids: ["saved-ask", "empty-2"], lastOpenId: "saved-ask" });
  });

  it("opens the chat of the second of two quick opens", async () => {
    const root = rootWith([used("a"), used("ask-1"), used("ask-2")]);
    bridge.handle("session_list_scratch", () => []);
    askChatList.add("ask-1");
    askChatList.add("ask-2");
    const wiring = createFeatureWiring(root);
    await Promise.all([wiring.openActivityAsk("ask-1"), wiring.openActivityAsk("ask-2")]);
    expect([wiring.get().activityAsk, askChatList.get().lastOpenId]).toEqual([{ id: "ask-2", status: "idle" }, "ask-2"]);
  });

  it("keeps everything when the question is refused", async () => {
    bridge.handle("plugin:dialog|message", () => "Cancel");
    const root = rootWith([used("a"), used("ask-1")]);
    askChatList.add("ask-1");
    const wiring = createFeatureWiring(root);
    await wiring.deleteActivityAsk("ask-1");
    expect(askChatList.get().ids).toEqual(["ask-1"]);
    expect(root.store.get().sessions).toHaveLength(2);
  });
});

describe("reminders", () => {
  it("refuses a reminder on a chat without messages, and a missing conversation", async () => {
    const blank = newSession({ id: "blank", cwd: "/p" });
    const wiring = createFeatureWiring(rootWith([used("a"), blank]));
    await expect(wiring.checkReminderTargets(["a"])).resolves.toBeUndefined();
    await expect(wiring.checkReminderTargets(["a", "blank"])).rejects.toThrow(REMINDER_NEEDS_MESSAGE);
    await expect(wiring.openReminderSession("gone")).rejects.toThrow("This conversation is no longer available.");
  });
});

describe("remote snapshots", () => {
  it("reports a run the user stopped as stopped by you, and merges the snapshot over the local session", async () => {
    const runs: unknown[] = [];
    let stopped = true;
    provideFeatureServices({
      remoteMapping: (cwd) => (cwd.startsWith("remote://box") ? { folder: "/srv/app", machinePath: (f) => `remote://box${f}` } : null),
      userStoppedTurn: () => stopped,
      forgetUserStop: () => void (stopped = false),
      reportRunEnd: async (id, outcome) => void runs.push([id, outcome]),
    });
    const root = rootWith([used("r", "remote://box/srv/app", { busy: true })]);
    const wiring = createFeatureWiring(root);
    const snapshot = { busy: false, title: "Fix login", cwd: "/srv/app/sub" } as Partial<Session>;
    await wiring.applyRemoteSnapshot("r", snapshot);
    expect(runs).toEqual([["r", { status: "stopped", reason: "Stopped by you" }]]);
    expect(root.store.get().sessions[0]).toMatchObject({ id: "r", cwd: "remote://box/srv/app", title: "Fix login", busy: false, worktreeCwd: "remote://box/srv/app/sub" });
    // The same snapshot again changes nothing; none empties the session.
    await wiring.applyRemoteSnapshot("r", snapshot);
    expect(runs).toHaveLength(1);
    await wiring.applyRemoteSnapshot("r", null);
    expect(root.store.get().sessions[0]).toMatchObject({ title: "New remote session", blocks: [], busy: false });
  });

  it("keeps the host's open question on the pane's session, and its answer or a malformed one clears it", async () => {
    provideFeatureServices({ remoteMapping: (cwd) => (cwd.startsWith("remote://box") ? { folder: "/srv/app", machinePath: (f) => `remote://box${f}` } : null) });
    const root = rootWith([used("r", "remote://box/srv/app")]);
    const wiring = createFeatureWiring(root);
    const questions = [{ question: "Which branch?", options: [{ label: "main" }] }];
    const copy = (pendingQuestion?: unknown): SyncedSession => ({
      projectId: "p1",
      revision: 1,
      session: { id: "h1", blocks: [], busy: true, title: "Ask", cwd: "/srv/app", ...(pendingQuestion === undefined ? {} : { pendingQuestion }) },
    });
    const question = () => root.store.get().sessions[0].pendingQuestion;
    await wiring.applyRemoteSnapshot("r", sessionSnapshot(copy({ requestId: "q1", questions, title: "Branch", autoResolveAt: 1_900_000_000_000, extra: "dropped" })));
    expect(question()).toEqual({ requestId: "q1", questions, title: "Branch", autoResolveAt: 1_900_000_000_000 });
    // The host answered: the next copy has none, and the pane's goes with it.
    await wiring.applyRemoteSnapshot("r", sessionSnapshot(copy()));
    expect(question()).toBeUndefined();
    for (const malformed of [null, "q1", [], { questions }, { requestId: "", questions }, { requestId: 7, questions }, { requestId: "q2" }, { requestId: "q2", questions: null }]) {
      await wiring.applyRemoteSnapshot("r", sessionSnapshot(copy({ requestId: "q1", questions })));
      expect(question()?.requestId).toBe("q1");
      await wiring.applyRemoteSnapshot("r", sessionSnapshot(copy(malformed)));
      expect(question(), JSON.stringify(malformed)).toBeUndefined();
    }
    // A pane whose host session went keeps no question either.
    await wiring.applyRemoteSnapshot("r", sessionSnapshot(copy({ requestId: "q3", questions })));
    await wiring.applyRemoteSnapshot("r", null);
    expect(question()).toBeUndefined();
  });
});

describe("release notes, sign-in prompt and remote control", () => {
  it("shows the message for a version without notes instead of the dialog", async () => {
    const wiring = createFeatureWiring(rootWith([used("a")]));
    await wiring.showReleaseNotes("0.0.0-none");
    expect(dialogs).toEqual(["Release notes for this version are not available in this build."]);
    expect(wiring.get().releaseNotesVersion).toBeNull();
  });

  it("opens the sign-in prompt once per key, never for sessions already failing at mount", () => {
    const authFailed = (s: Session) => s.blocks.some((b) => b.text === "401 Unauthorized");
    const failing = used("old", "/p", { blocks: [{ id: "u1", role: "user", text: "hi" }, { id: "e1", role: "system", text: "401 Unauthorized" }] });
    const root = rootWith([failing, used("b")]);
    const wiring = createFeatureWiring(root);
    expect(wiring.signInPromptFor(failing, authFailed)).toBeNull();
    const later = { ...used("b"), blocks: [{ id: "u2", role: "user", text: "go" }, { id: "e2", role: "system", text: "401 Unauthorized" }] } as Session;
    expect(wiring.signInPromptFor(later, authFailed)).toBe("b:u2");
    expect(wiring.signInPromptFor(later, authFailed)).toBeNull();
    expect(signInKey({ ...newSession({ id: "x" }) })).toBe("x:auth");
  });

  it("turns remote control on for a brand-new Claude chat only when new chats run remotely, recording the choice", () => {
    const seen: Array<{ sessionId: string; enabled: boolean }> = [];
    const register = (r: { sessionId: string; enabled: boolean }) => void seen.push({ sessionId: r.sessionId, enabled: r.enabled });
    prefs.newChatExecution.save("remote");
    const fresh = newSession({ id: "fresh", cwd: "/p", harness: "claude" });
    const root = rootWith([fresh, used("old", "/p", { harness: "claude" }), newSession({ id: "cx", cwd: "/p", harness: "codex" })]);
    const wiring = createFeatureWiring(root);
    wiring.registerRemoteControl(register);
    expect(seen).toEqual([
      { sessionId: "fresh", enabled: true },
      { sessionId: "old", enabled: false },
    ]);
    expect([...prefs.claudeRemoteControlChoices.load()]).toEqual(["fresh"]);
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual(["fresh"]);
    prefs.newChatExecution.save("local");
    root.store.set((s) => ({ sessions: [...s.sessions, newSession({ id: "next", cwd: "/p", harness: "claude" })] }));
    wiring.registerRemoteControl(register);
    expect(seen.at(-1)).toEqual({ sessionId: "next", enabled: false });
    expect([...prefs.claudeRemoteControlChoices.load()].sort()).toEqual(["fresh", "next"]);
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual(["fresh"]);
  });
});
