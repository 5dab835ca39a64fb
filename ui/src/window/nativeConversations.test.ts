// The root's uses of native conversations over a real workspace store and
// session actions, with a page bridge answering as the core does and an
// agent adapter standing in for Claude Code's Remote Control.
import { beforeEach, describe, expect, it } from "vitest";
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { HarnessRemoteControlError } from "../harness/errors";
import { useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter } from "../harness/types";
import { prefs } from "../lib/preferences";
import type { ProviderConversation } from "../providerSessions";
import { createWorkspaceActions } from "./actions";
import { createSessionTab } from "../workspace";
import { createNativeConversationActions, followRemoteControlEvent, ARCHIVED_RESTORE_FAILED } from "./nativeConversations";
import { createSessionActions, defaultSessionHooks, PROVIDER_LINK_KEPT } from "./sessionActions";
import { newSession, type Session } from "../workspace";
import { createWorkspaceStore } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
let dialogs: string[];
let statuses: string[];
let wishes: [string, boolean][];
let switchFails: Error | null;

beforeEach(() => {
  localStorage.clear();
  bridge = fake();
  dialogs = [];
  statuses = [];
  wishes = [];
  switchFails = null;
  bridge.handle("session_upsert", (args) => {
    const s = (args as { session: Record<string, unknown> }).session;
    return { id: s.id, harness: s.harness, cwd: s.cwd, title: s.title, createdAt: 1, updatedAt: 2 };
  });
  for (const name of ["session_set_archived", "provider_sessions_set_archived", "provider_sessions_unbind", "session_delete"]) bridge.handle(name, () => null);
  bridge.handle("provider_sessions_validate_source", () => "native-1");
  bridge.handle("provider_sessions_for_session", () => ({ key: "k1", cwd: "/p" }));
  bridge.handle("provider_sessions_bind", (args) => String((args as { sessionId: string }).sessionId));
  bridge.handle("provider_sessions_history", () => ({ text: "", start: 0, hasEarlier: false }));
  const claude: HarnessAdapter = {
    id: "claude",
    live: true,
    sendTurn: async () => undefined,
    stopSession: () => undefined,
    setRemoteControlDesired: (sessionId: string, enabled: boolean) => void wishes.push([sessionId, enabled]),
    setRemoteControl: async () => {
      if (switchFails) throw switchFails;
    },
  } as HarnessAdapter;
  registerHarnessAdapter(claude);
});

function root(sessions: Session[] = [newSession({ id: "blank", cwd: "/p" })]) {
  const store = createWorkspaceStore(testWorkspaceState([createSessionTab(sessions[0].id)], sessions));
  const tabs = createWorkspaceActions(store);
  const dialog = async ({ message }: { message: string }) => {
    dialogs.push(message);
    return true;
  };
  const sessionActions = createSessionActions(store, tabs, { ...defaultSessionHooks, dialog, listChanged: () => undefined });
  const native = createNativeConversationActions(store, {
    openSession: (id) => sessionActions.openSession(id),
    closeSurfaces: () => undefined,
    reloadHistory: () => undefined,
    unarchived: () => undefined,
    postStatus: (_id, text) => void statuses.push(text),
  });
  return { store, sessionActions, native };
}

const record = (extra: Partial<ProviderConversation> = {}): ProviderConversation => ({
  key: "k1",
  provider: "claude",
  nativeId: "native-1",
  sourceRoot: "/home/u/.claude",
  providerAccountId: "default",
  title: "Fix the login",
  cwd: "/p",
  updatedAt: 5,
  archived: false,
  orvexSessionId: null,
  ...extra,
});

describe("opening a native conversation", () => {
  it("makes a chat continuing it in the blank chat's place; an archived one is restored in both stores", async () => {
    const { store, native } = root();
    await native.openProviderConversation(record({ archived: true }));
    const st = store.get();
    const chat = st.sessions.find((s) => s.providerSessionId === "native-1")!;
    expect(chat).toBeTruthy();
    expect(st.tabs.find((t) => t.id === st.activeTabId)!.focusedId).toBe(chat.id);
    expect(bridge.commands("session_set_archived").map((c) => c.args)).toEqual([{ sessionId: chat.id, archived: false }]);
    expect(bridge.commands("provider_sessions_set_archived").map((c) => c.args)).toEqual([{ key: "k1", archived: false }]);
  });

  it("fails with its message when the archived chat cannot be restored, leaving the conversation archived", async () => {
    const { native } = root();
    bridge.handle("session_set_archived", () => Promise.reject(new Error("disk full")));
    await expect(native.openProviderConversation(record({ archived: true }))).rejects.toThrow(ARCHIVED_RESTORE_FAILED);
    expect(bridge.commands("provider_sessions_set_archived")).toEqual([]);
  });

  it("uses a busy chat that continues it as it is", async () => {
    const busy = { ...newSession({ id: "live", cwd: "/p", harness: "claude" }), providerSessionId: "native-1", busy: true };
    const { store, native } = root([busy]);
    await native.openProviderConversation(record());
    expect(bridge.commands("provider_sessions_bind")).toEqual([]);
    expect(store.get().sessions.map((s) => s.id)).toEqual(["live"]);
  });
});

describe("Remote Control of a Claude chat", () => {
  const claudeChat = () => ({ ...newSession({ id: "c", cwd: "/p", harness: "claude" }), title: "Chat" });

  it("records the choice and the wish; a failed switch drops the wish unless consent is asked", async () => {
    const { native } = root([claudeChat()]);
    await native.setRemoteControl("c", true);
    expect([...prefs.claudeRemoteControlChoices.load()]).toEqual(["c"]);
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual(["c"]);

    switchFails = new HarnessRemoteControlError("needs-consent", "Approve the one-time confirmation");
    await expect(native.setRemoteControl("c", true)).rejects.toThrow("one-time confirmation");
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual(["c"]);

    switchFails = new HarnessRemoteControlError("failed", "no network");
    await expect(native.setRemoteControl("c", true)).rejects.toThrow("no network");
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual([]);
    expect([...prefs.claudeRemoteControlChoices.load()]).toEqual(["c"]);
    expect(wishes.at(-1)).toEqual(["c", false]);
    expect(statuses.at(-1)).toBe("Remote Control: no network");
  });

  it("a failed status event drops the wish", () => {
    prefs.claudeRemoteControlSessions.save(new Set(["c"]));
    followRemoteControlEvent("claude", "c", { type: "remoteControl.changed", status: "connecting" });
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual(["c"]);
    followRemoteControlEvent("claude", "c", { type: "remoteControl.changed", status: "failed" });
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual([]);
  });
});

describe("deleting a chat", () => {
  const used = (id: string) => ({ ...newSession({ id, cwd: "/p", harness: "claude" }), blocks: [{ id: `${id}-u`, role: "user" as const, text: "hi" }] });

  it("forgets its Remote Control choice and wish and clears its provider link", async () => {
    prefs.claudeRemoteControlChoices.save(new Set(["a", "b"]));
    prefs.claudeRemoteControlSessions.save(new Set(["a"]));
    const { sessionActions } = root([used("a"), used("b")]);
    expect(await sessionActions.removeSession("a", "delete", true)).toBe(true);
    expect([...prefs.claudeRemoteControlChoices.load()]).toEqual(["b"]);
    expect([...prefs.claudeRemoteControlSessions.load()]).toEqual([]);
    expect(bridge.commands("provider_sessions_unbind").map((c) => c.args)).toEqual([{ sessionId: "a" }]);
    expect(dialogs).toEqual([]);
  });

  it("warns when the provider link cannot be cleared, and the chat stays deleted", async () => {
    bridge.handle("provider_sessions_unbind", () => Promise.reject(new Error("locked")));
    const { store, sessionActions } = root([used("a"), used("b")]);
    expect(await sessionActions.removeSession("a", "delete", true)).toBe(true);
    expect(dialogs).toEqual([`${PROVIDER_LINK_KEPT}\n\nlocked`]);
    expect(store.get().sessions.some((s) => s.id === "a")).toBe(false);
  });
});
