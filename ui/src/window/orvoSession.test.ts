import { beforeEach, describe, expect, it } from "vitest";
import {
  ROSTER_KEY,
  loadOrvoRoster,
  resetOrvoRosterForTests,
  ALREADY_RESETTING,
  CONVERSATION_GONE,
  ensureOrvoSession,
  resetOrvoConversation,
} from "../orvos";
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
