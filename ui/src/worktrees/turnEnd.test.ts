// What the end of a turn leaves behind, through the real driver over the
// fake bridge: the board card's mark, the finished notification, a worktree
// that vanished under a failing agent, and the session events no stop drops.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter, TurnRequest } from "../harness/types";
import { markLostWorktree } from "./removal";
import { newSession, type Session, bindSessionHost, sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { setBoardCards, createTurnDriver, setTurnFinishedNotifier, setWorktreeLossCheck } from "../turns";
import { answerTurnChecks } from "../turns/testing/checks";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
const marks: [string, string, string][] = [];
const notified: [string, boolean][] = [];

function chat(over: Partial<Session> = {}) {
  const turns: { request: TurnRequest; end: (error?: Error) => void }[] = [];
  const adapter: HarnessAdapter = {
    id: "codex",
    live: true,
    sendTurn: (request) => new Promise<void>((resolve, reject) => void turns.push({ request, end: (e) => (e ? reject(e) : resolve()) })),
    cancelTurn: async () => undefined,
    stopSession: async () => undefined,
  };
  registerHarnessAdapter(adapter);
  const host = sessionHostOf(workspaceStoreWith([{ ...newSession({ harness: "codex", cwd: "/p", id: "s1" }), ...over }]));
  return { host, turns, driver: createTurnDriver(host), s: () => host.session("s1")! };
}

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  marks.length = 0;
  notified.length = 0;
  setBoardCards({ setBoardCardStatus: (id, status, reason) => void marks.push([id, status, reason]) });
  setTurnFinishedNotifier((s, visible) => void notified.push([s.id, visible]));
});
afterEach(() => {
  setBoardCards(null);
  setTurnFinishedNotifier(null);
  setWorktreeLossCheck(null);
});

describe("the end of a turn", () => {
  it("marks the board card done or blocked with the error and notifies once the turn finished", async () => {
    const w = chat();
    w.driver.submitTurn("s1", "first");
    await until(() => w.turns.length === 1);
    w.turns[0].end();
    await until(() => notified.length === 1);
    expect(marks).toEqual([["s1", "done", ""]]);
    // The chat is in the active tab of this window.
    expect(notified).toEqual([["s1", true]]);
    w.driver.submitTurn("s1", "second");
    await until(() => w.turns.length === 2);
    w.turns[1].end(new Error("the agent crashed"));
    await until(() => notified.length === 2);
    expect(marks[1]).toEqual(["s1", "blocked", "the agent crashed"]);
  });

  it("keeps the remote-control state and turns Claude started itself after the turn was stopped", async () => {
    const w = chat();
    w.driver.submitTurn("s1", "go");
    await until(() => w.turns.length === 1);
    const { onEvent } = w.turns[0].request;
    await w.driver.stopTurn("s1");
    onEvent({ type: "message.delta", text: "late words" });
    onEvent({ type: "remoteControl.changed", status: "connected", url: "https://claude.ai/code/x" });
    w.driver.events.flushEvents(["s1"]);
    expect(w.s()).toMatchObject({ remoteControlStatus: "connected", remoteControlUrl: "https://claude.ai/code/x" });
    expect(w.s().blocks.some((b) => b.text.includes("late words"))).toBe(false);
  });

  it("parks an idle chat whose worktree folder vanished under a failing agent, its agent session forgotten", async () => {
    const folders = new Set(["/p", "/p-worktrees"]);
    bridge.handle("list_dir", (a) => {
      if (!folders.has(String(a.path))) throw new Error("No such folder");
      return [];
    });
    setWorktreeLossCheck(markLostWorktree);
    const w = chat({ worktreeCwd: "/p-worktrees/ox-1", branch: "ox/1", providerSessionId: "thread-1" });
    const unbind = bindSessionHost(w.host);
    try {
      // A failure while the folder is still there changes nothing.
      folders.add("/p-worktrees/ox-1");
      w.driver.submitTurn("s1", "first");
      await until(() => w.turns.length === 1);
      w.turns[0].end(new Error("flaky network"));
      await until(() => !w.s().busy);
      await new Promise((r) => setTimeout(r, 10));
      expect(w.s().worktreeRemoved).toBeUndefined();
      folders.delete("/p-worktrees/ox-1");
      w.driver.submitTurn("s1", "go");
      await until(() => w.turns.length === 2);
      w.turns[1].end(new Error("cwd does not exist"));
      await until(() => !!w.s().worktreeRemoved);
      expect(w.s()).toMatchObject({ worktreeRemoved: true, queueStatus: "paused", worktreeCwd: "/p-worktrees/ox-1", busy: false });
      expect(w.s().providerSessionId).toBeUndefined();
    } finally {
      unbind();
    }
  });
});
