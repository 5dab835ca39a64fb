import { beforeEach, describe, expect, it } from "vitest";
import { ROSTER_KEY, loadOrvoRoster, resetOrvoRosterForTests } from "./roster";
import { ALREADY_RESETTING, CONVERSATION_GONE, ensureOrvoSession, resetOrvoConversation, type OrvoChatSession, type OrvoSessionHost } from "./session";

// A workspace of sessions held in a map, as the host contract asks.
function workspace() {
  const sessions = new Map<string, OrvoChatSession>();
  let n = 0;
  const host: OrvoSessionHost = {
    homeFolder: () => "/home/u",
    loadSession: async (id) => sessions.get(id) ?? null,
    newSession: (cwd, like) => ({ id: `s${++n}`, harness: like?.harness ?? "claude", cwd, model: like?.model ?? "m", runtimeMode: like?.runtimeMode ?? "default" }),
    addSession: (s) => void sessions.set(s.id, s),
    stopSession: () => new Promise((r) => setTimeout(r, 5)),
    removeSession: async (id) => void sessions.delete(id),
    replaceSession: (old, next) => {
      sessions.delete(old);
      sessions.set(next.id, next);
    },
  };
  return { host, sessions };
}

beforeEach(() => {
  localStorage.clear();
  resetOrvoRosterForTests();
  localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1" }]));
});

describe("the orvo's chat session", () => {
  it("is made once in the home folder with mode auto", async () => {
    const { host, sessions } = workspace();
    const [a, b] = await Promise.all([ensureOrvoSession("o1", host), ensureOrvoSession("o1", host)]);
    expect(a).toBe(b);
    expect(a).toMatchObject({ cwd: "/home/u", runtimeMode: "auto" });
    expect(sessions.size).toBe(1);
    expect(loadOrvoRoster()[0].sessionId).toBe(a!.id);
    expect(await ensureOrvoSession("o1", host)).toEqual(a);
    expect(await ensureOrvoSession("gone", host)).toBeNull();
  });

  it("resets once at a time and forgets what was sent", async () => {
    const { host } = workspace();
    const chat = (await ensureOrvoSession("o1", host))!;
    localStorage.setItem("orvex:orvo-handed", JSON.stringify({ [chat.id]: { soulHash: "x" } }));
    const first = resetOrvoConversation(chat, host);
    await expect(resetOrvoConversation(chat, host)).rejects.toThrow(ALREADY_RESETTING);
    const fresh = await first;
    expect(fresh).toMatchObject({ cwd: "/home/u", runtimeMode: "auto" });
    expect(loadOrvoRoster()[0].sessionId).toBe(fresh.id);
    expect(JSON.parse(localStorage.getItem("orvex:orvo-handed")!)).toEqual({});
    await expect(resetOrvoConversation(chat, host)).rejects.toThrow(CONVERSATION_GONE);
  });
});
