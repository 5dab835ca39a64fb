import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  ROSTER_KEY,
  loadOrvoRoster,
  resetOrvoRosterForTests,
  ALREADY_RESETTING,
  CONVERSATION_GONE,
  ensureOrvoSession,
  resetOrvoConversation,
  setOrvoSessionHost,
} from "../orvos";
import { startMobileBridge } from "../mobile";
import type { RootActions } from "../workspace";
import { mobileBridgeDeps } from "./mobileHost";
import { resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import { orvoTestWindow } from "./testing/orvoWindow";

const fake = useFakeBridge(resetHarnessClientForTests);

// The real window: the orvo's sessions live in its list without a tab.
function workspace() {
  const w = orvoTestWindow();
  const orvoSessions = () => w.store.get().sessions.filter((s) => s.id !== "project-chat");
  return { host: w.host, orvoSessions };
}

beforeEach(() => {
  const bridge = fake();
  for (const name of ["session_get", "session_delete", "harness_forget", "provider_sessions_unbind"]) bridge.handle(name, () => null);
  localStorage.clear();
  resetOrvoRosterForTests();
  localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1" }]));
});

describe("the orvo's chat session", () => {
  it("is made once in the home folder with mode auto", async () => {
    const { host, orvoSessions } = workspace();
    const [a, b] = await Promise.all([ensureOrvoSession("o1", host), ensureOrvoSession("o1", host)]);
    expect(a).toBe(b);
    expect(a).toMatchObject({ cwd: "/home/u", runtimeMode: "auto" });
    expect(orvoSessions().map((s) => s.id)).toEqual([a!.id]);
    expect(loadOrvoRoster()[0].sessionId).toBe(a!.id);
    expect(await ensureOrvoSession("o1", host)).toEqual(a);
    expect(await ensureOrvoSession("gone", host)).toBeNull();
  });

  it("resets once at a time and forgets what was sent", async () => {
    const { host, orvoSessions } = workspace();
    const chat = (await ensureOrvoSession("o1", host))!;
    localStorage.setItem("orvex:orvo-handed", JSON.stringify({ [chat.id]: { soulHash: "x" } }));
    const first = resetOrvoConversation(chat, host);
    await expect(resetOrvoConversation(chat, host)).rejects.toThrow(ALREADY_RESETTING);
    const fresh = await first;
    expect(fresh).toMatchObject({ cwd: "/home/u", runtimeMode: "auto" });
    expect(loadOrvoRoster()[0].sessionId).toBe(fresh.id);
    expect(orvoSessions().map((s) => s.id)).toEqual([fresh.id]);
    expect(JSON.parse(localStorage.getItem("orvex:orvo-handed")!)).toEqual({});
    await expect(resetOrvoConversation(chat, host)).rejects.toThrow(CONVERSATION_GONE);
  });
});

describe("the phone's commands on an orvo", () => {
  afterEach(() => setOrvoSessionHost(null));

  it("bring the orvo's conversation into the window, made when it has none, and keep it from being deleted", async () => {
    const bridge = fake();
    for (const name of ["mobile_status", "mobile_reply", "mobile_push", "mobile_notifications_publish"]) bridge.handle(name, () => null);
    const w = orvoTestWindow();
    setOrvoSessionHost(w.host);
    const { stop } = startMobileBridge(mobileBridgeDeps({ store: w.store, sessions: w.sessions } as unknown as RootActions));
    const replies = () => bridge.commands("mobile_reply").map((c) => c.args as { id: string; response: { ok: boolean; result?: { sessionId?: string }; error?: string } });
    const ask = async (id: string, method: string, params: Record<string, unknown>) => {
      bridge.emit("orvex-mobile-request", { id, commandId: `dev:${id}`, method, params });
      for (let i = 0; i < 1000 && !replies().some((r) => r.id === id); i++) await new Promise((r) => setTimeout(r, 5));
      return replies().find((r) => r.id === id)!.response;
    };
    try {
      const first = await ask("r1", "session.cancel", { conversationId: "orvo:o1" });
      const made = loadOrvoRoster()[0].sessionId!;
      expect(first).toEqual({ ok: true, result: { sessionId: made } });
      expect(w.session(made)).toMatchObject({ cwd: "/home/u", runtimeMode: "auto" });
      // The same conversation afterwards, and a message to it, use that session.
      expect(await ask("r2", "session.cancel", { conversationId: "orvo:o1" })).toEqual({ ok: true, result: { sessionId: made } });
      expect(await ask("r3", "conversation.send", { conversationId: "orvo:o1", text: "hello" })).toMatchObject({ ok: false, error: expect.stringMatching(/^Desktop could not accept the message/) });
      expect(w.store.get().sessions.filter((s) => s.cwd === "/home/u").map((s) => s.id)).toEqual([made]);
      expect(await ask("r4", "session.cancel", { conversationId: "orvo:gone" })).toEqual({ ok: false, error: "Orvo is no longer available" });
      expect(await ask("r5", "session.delete", { conversationId: made })).toEqual({ ok: false, error: "This session can't be deleted from the phone" });
      expect(w.session(made)).toBeDefined();
    } finally {
      stop();
    }
  });
});
