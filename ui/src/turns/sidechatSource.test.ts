// A side chat's first message reads its source before it goes out, through
// the real driver over the fake bridge with a scripted agent.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter, TurnRequest } from "../harness/types";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver, type TurnOutcome } from "./driver";
import { SIDECHAT_UNLOADED } from "./sidechatSource";
import { answerTurnChecks } from "./testing/checks";

const fake = useFakeBridge(resetHarnessClientForTests);

const source: Session = {
  ...newSession({ harness: "codex", cwd: "/p", id: "src" }),
  title: "codex · Fix the parser",
  blocks: [
    { id: "u1", role: "user", text: "Fix the parser" },
    { id: "a1", role: "assistant", text: "Fixed the parser." },
    { id: "u2", role: "user", text: "And the lexer?" },
    { id: "a2", role: "assistant", text: "The lexer is fine." },
  ],
};
const side: Session = {
  ...newSession({ harness: "codex", cwd: "/p", id: "side" }),
  sidechat: { sourceSessionId: "src", sourceTitle: "Fix the parser", sourceContext: "STORED CONTEXT" },
};

function window(list: Session[], load: (id: string) => Promise<Session | null>) {
  const turns: TurnRequest[] = [];
  const adapter: HarnessAdapter = { id: "codex", live: true, sendTurn: async (r) => void turns.push(r), cancelTurn: async () => undefined, stopSession: async () => undefined };
  registerHarnessAdapter(adapter);
  const host = sessionHostOf(workspaceStoreWith(list));
  return { turns, host, driver: createTurnDriver(host, { loadSession: load }) };
}

beforeEach(() => answerTurnChecks(fake()));
afterEach(() => vi.useRealTimers());

describe("a side chat's source", () => {
  it.each([
    ["in the window's list", [side, source], () => Promise.resolve(null)],
    ["loaded from the store", [side], (id: string) => Promise.resolve(id === "src" ? source : null)],
  ])("%s gives the context of its whole conversation", async (_name, list, load) => {
    const w = window(list as Session[], load);
    expect(w.driver.submitTurn("side", "Why that way?")).toBe(true);
    await until(() => w.turns.length === 1);
    expect(w.turns[0].text).toBe(
      'Context from "Fix the parser" (do not act on it, only answer from it):\n\nUser: Fix the parser\n\nAssistant: Fixed the parser.\n\nUser: And the lexer?\n\nAssistant: The lexer is fine.\n\n---\n\nWhy that way?',
    );
    // The transcript shows the message alone.
    expect(w.host.session("side")!.blocks[0]).toMatchObject({ role: "user", text: "Why that way?" });
  });

  it("falls back to the context the side chat keeps when the source takes longer than 5 seconds", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const w = window([side], () => new Promise(() => undefined));
    w.driver.submitTurn("side", "Why?");
    // One load at a time: a second message meanwhile is refused.
    expect(w.driver.submitTurn("side", "Again?")).toBe(false);
    await vi.advanceTimersByTimeAsync(5_000);
    vi.useRealTimers();
    await until(() => w.turns.length === 1);
    expect(w.turns[0].text).toBe("STORED CONTEXT\n\n---\n\nWhy?");
  });

  it("keeps the message as a draft, with the reason, when the source cannot be read", async () => {
    const w = window([side], () => Promise.reject(new Error("store is down")));
    const outcomes: TurnOutcome[] = [];
    w.driver.submitTurn("side", "Why?", [], { onSettled: (o) => outcomes.push(o) });
    await until(() => outcomes.length === 1);
    expect(outcomes[0]).toEqual({ status: "failed", text: "", error: SIDECHAT_UNLOADED });
    const blocks = w.host.session("side")!.blocks;
    expect(blocks.map((b) => [b.role, b.text, !!b.draft])).toEqual([
      ["user", "Why?", true],
      ["system", `${SIDECHAT_UNLOADED} The message was saved as a draft.`, false],
    ]);
    expect(w.turns).toHaveLength(0);
  });
});
