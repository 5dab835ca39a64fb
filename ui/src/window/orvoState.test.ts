import { beforeEach, describe, expect, it } from "vitest";
import { useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import { orvoTestWindow } from "./testing/orvoWindow";
import { loadOrvoRoster, ROSTER_KEY, setOrvoSessionHost, deleteOrvoAfterAsking, orvoKeptText } from "../orvos";

const fake = useFakeBridge(() => undefined);
let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = fake();
  bridge.handle("session_delete", () => null);
  bridge.handle("orvo_session_get", () => null);
  bridge.handle("session_get", () => null);
});

describe("deleting an orvo", () => {
  it.each([
    ["refused", "Cancel", 1, true],
    ["confirmed", "Delete orvo", 0, false],
  ])("%s: the orvo and its conversation stay or go together", async (_, answer, left, chatLeft) => {
    const entry = { id: "o1", sessionId: "chat", mascot: "cat", color: "red", projects: [] };
    localStorage.setItem(ROSTER_KEY, JSON.stringify([entry]));
    let asked = "";
    bridge.handle("plugin:dialog|message", (a) => {
      asked ||= String(a.message);
      return answer;
    });
    const w = orvoTestWindow({ id: "chat" });
    setOrvoSessionHost(w.host);
    await deleteOrvoAfterAsking(entry);
    setOrvoSessionHost(null);
    expect(asked).toBe("Delete OrvoCat? Its conversation will be deleted and its habits stop. This can’t be undone.");
    expect(loadOrvoRoster()).toHaveLength(left);
    expect(!!w.session("chat")).toBe(chatLeft);
  });

  it("keeps the orvo and its conversation, and says so, when the conversation cannot be deleted", async () => {
    const entry = { id: "o1", sessionId: "chat", mascot: "cat", color: "red", projects: [] };
    localStorage.setItem(ROSTER_KEY, JSON.stringify([entry]));
    bridge.handle("session_delete", () => {
      throw new Error("database is locked");
    });
    const asked: string[] = [];
    bridge.handle("plugin:dialog|message", (a) => {
      asked.push(String(a.message));
      return "Delete orvo";
    });
    const w = orvoTestWindow({ id: "chat" });
    setOrvoSessionHost(w.host);
    await deleteOrvoAfterAsking(entry);
    setOrvoSessionHost(null);
    expect(loadOrvoRoster().map((e) => [e.id, e.sessionId])).toEqual([["o1", "chat"]]);
    expect(!!w.session("chat")).toBe(true);
    expect(asked.slice(1)).toEqual([expect.stringContaining("database is locked"), orvoKeptText("OrvoCat")]);
  });
});
