// An orvo's chat open in two windows: the windows share the page storage, as
// the program's windows do, and the test plays each window in turn by its
// label. The real store, turn driver and session writer of a window work on
// the chat.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter, TurnRequest } from "../harness/types";
import { registerOrvoSessionTest, ROSTER_KEY, resetOrvoRosterForTests } from "../orvos";
import {
  claimOrvoChat,
  onOrvoChatSavedElsewhere,
  orvoChatOwner,
  ORVO_CHAT_ELSEWHERE,
  ORVO_CHAT_LEASE_MS,
  releaseOrvoChat,
  resetOrvoChatOwnersForTests,
  shouldPersistSession,
  trySaveSession,
} from "../sessionStore";
import { answerTurnChecks } from "../turns/testing/checks";
import { orvoTestWindow } from "./testing/orvoWindow";

const fake = useFakeBridge(() => {
  resetHarnessClientForTests();
  resetOrvoRosterForTests();
  resetOrvoChatOwnersForTests();
});
let bridge: FakeBridge;
const sent: TurnRequest[] = [];
const asWindow = (label: string) => (window.__ORVEX__!.windowLabel = label);

beforeEach(() => {
  vi.useFakeTimers({ now: 1_800_000_000_000, toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  bridge = fake();
  answerTurnChecks(bridge);
  localStorage.clear();
  localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1", name: "Ada", sessionId: "chat1", projects: [] }]));
  registerOrvoSessionTest();
  for (const name of ["session_get", "orvo_session_upsert", "session_upsert"]) bridge.handle(name, () => null);
  sent.length = 0;
  const adapter: HarnessAdapter = { id: "codex", live: true, sendTurn: async (request) => void sent.push(request), cancelTurn: async () => undefined, stopSession: async () => undefined };
  registerHarnessAdapter(adapter);
});
afterEach(() => resetOrvoChatOwnersForTests());

const chat = () => ({ id: "chat1", harness: "codex", model: "gpt-5", runtimeMode: "auto" as const, blocks: [{ id: "a1", role: "assistant" as const, text: "Hello" }] });
const notices = (w: ReturnType<typeof orvoTestWindow>) => w.session("chat1")!.blocks.filter((b) => b.role === "system").map((b) => b.text);

describe("an orvo's chat open in two windows", () => {
  it("works and is written only in the window that owns it; the other takes it over once the owner lets go or is gone", async () => {
    asWindow("main");
    const first = orvoTestWindow(chat());
    expect(claimOrvoChat("chat1")).toBe(true);
    asWindow("window-2");
    const second = orvoTestWindow(chat());
    expect(claimOrvoChat("chat1")).toBe(false);
    expect(orvoChatOwner("chat1")).toBe("main");

    // The second window neither starts a turn nor writes its copy.
    expect(second.driver.submitTurn("chat1", "from the second window")).toBe(false);
    expect(notices(second)).toEqual([ORVO_CHAT_ELSEWHERE]);
    expect(shouldPersistSession(second.session("chat1")!)).toBe(false);
    expect(await trySaveSession(second.session("chat1")!)).toBeNull();
    expect(bridge.commands("orvo_session_upsert")).toHaveLength(0);

    // The owner works and writes, and renews its lease while it holds the chat.
    asWindow("main");
    expect(first.driver.submitTurn("chat1", "from the owner")).toBe(true);
    await vi.advanceTimersByTimeAsync(ORVO_CHAT_LEASE_MS * 2);
    expect(sent.map((t) => t.text)).toEqual([expect.stringContaining("from the owner")]);
    expect(shouldPersistSession(first.session("chat1")!)).toBe(true);
    asWindow("window-2");
    expect(orvoChatOwner("chat1")).toBe("main");
    expect(second.driver.submitTurn("chat1", "still not here")).toBe(false);

    // Let go: the second window takes the chat at its next message.
    asWindow("main");
    releaseOrvoChat("chat1");
    asWindow("window-2");
    expect(second.driver.submitTurn("chat1", "now here")).toBe(true);
    expect(orvoChatOwner("chat1")).toBe("window-2");
    asWindow("main");
    expect(first.driver.submitTurn("chat1", "the first window again")).toBe(false);
  });

  it("a lease no longer renewed (its window is gone) is free", () => {
    localStorage.setItem("orvex.orvoChatOwner.chat1", JSON.stringify({ window: "window-9", at: Date.now() }));
    asWindow("main");
    expect(claimOrvoChat("chat1")).toBe(false);
    vi.setSystemTime(Date.now() + ORVO_CHAT_LEASE_MS);
    expect(claimOrvoChat("chat1")).toBe(true);
  });

  it("tells the other windows of each save of an orvo chat", () => {
    const heard: string[] = [];
    const off = onOrvoChatSavedElsewhere((id) => heard.push(id));
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.orvoChatSaved.chat1", newValue: "main 1" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.other", newValue: "x" }));
    off();
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.orvoChatSaved.chat1", newValue: "main 2" }));
    expect(heard).toEqual(["chat1"]);
  });
});
