// Chats cut off by a quit continue by themselves after the restart: against
// the real workspace store, the real driver over the fake bridge, a scripted
// agent and a hand-driven clock.
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge } from "../harness/testing/fakeBridge";
import { INTERRUPT_NOTICE } from "../shell";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createTurnDriver } from "./driver";
import { watchInterruptedTurns } from "./interrupted";
import { RESUME_TEXT } from "./prompts";
import { handClock } from "./testing/clock";
import { answerTurnChecks } from "./testing/checks";

const bridge = useFakeBridge(resetHarnessClientForTests);
beforeEach(() => answerTurnChecks(bridge()));

const interrupted = (id: string, extra: Partial<Session> = {}): Session => ({
  ...newSession({ harness: "codex", cwd: "/p", id }),
  providerSessionId: `conv-${id}`,
  blocks: [
    { id: `${id}-u`, role: "user", text: "work" },
    { id: `${id}-n`, role: "system", text: INTERRUPT_NOTICE, notice: "interrupt" },
  ],
  ...extra,
});

describe("interrupted turns after a restart", () => {
  it("continue once each, only when idle, with their conversation, working copy and a connected agent", async () => {
    const sent: string[] = [];
    registerHarnessAdapter({ id: "codex", live: true, sendTurn: async (turn) => void sent.push(`${turn.sessionId}:${turn.text}`) });
    const store = workspaceStoreWith([
      interrupted("a"),
      interrupted("busy", { busy: true }),
      interrupted("fresh", { providerSessionId: undefined }),
      interrupted("gone", { worktreeRemoved: true }),
      interrupted("other", { harness: "grok" }),
      { ...interrupted("answered"), blocks: [...interrupted("answered").blocks, { id: "x", role: "user", text: "go on" }] },
    ]);
    const host = sessionHostOf(store);
    const driver = createTurnDriver(host);
    const t = handClock(0);
    const resumed: string[] = [];
    const stop = watchInterruptedTurns(host, (id) => {
      resumed.push(id);
      driver.submitTurn(id, RESUME_TEXT);
    }, t);
    t.advance(0);
    expect(resumed).toEqual(["a"]);
    await until(() => sent.length === 1);
    expect(sent).toEqual([`a:${RESUME_TEXT}`]);
    // A session that becomes idle later continues then; none continues twice.
    host.updateSession("busy", (s) => ({ ...s, busy: false }));
    t.advance(0);
    await until(() => !host.session("a")!.busy);
    host.updateSession("a", (s) => ({ ...s, blocks: [...s.blocks, { id: "n2", role: "system", text: INTERRUPT_NOTICE }] }));
    t.advance(0);
    expect(resumed).toEqual(["a", "busy"]);
    stop();
    driver.dispose();
  });
});
