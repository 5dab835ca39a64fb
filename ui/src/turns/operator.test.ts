// Operator commands and the removed-account refusal through the real driver,
// the harness client over the fake bridge and a scripted agent.
import { resetHarnessClientForTests } from "../harness/client";
import { until, useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import { recentModels } from "../models/choices";
import { saveProviderAccount } from "../usage";
import { newSession, type Session } from "../workspace";
import { sessionHostOf } from "../workspace";
import { workspaceStoreWith } from "../workspace/testing/store";
import { REMOVED_ACCOUNT } from "./admission";
import { CLAUDE_WAITING_STEER, createTurnDriver } from "./driver";
import { OPERATOR_DISABLED, OPERATOR_EMPTY, OPERATOR_REFUSED, WHITEBOARD_EMPTY, appAccessBlock, disableOperator, operatorAccessOn, whiteboardBlock } from "./operator";
import { answerTurnChecks } from "./testing/checks";
import { heldTurnAgent } from "./testing/agent";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
const CMD = "'/opt/my orvex/orvex' app";

const agentFor = (id: string) => heldTurnAgent(id);

function chat(over: Partial<Session> = {}, harness = "codex") {
  const store = workspaceStoreWith([{ ...newSession({ harness, cwd: "/p", id: "s1" }), ...over }]);
  const host = sessionHostOf(store);
  return { host, driver: createTurnDriver(host), s: () => host.session("s1")! };
}

beforeEach(() => {
  bridge = fake();
  answerTurnChecks(bridge);
  bridge.handle("app_cli_path", () => "/opt/my orvex/orvex");
  localStorage.clear();
});

describe("operator commands", () => {
  it.each([
    ["/operator list my sessions", "list my sessions", false],
    ["/Orvo", OPERATOR_EMPTY, false],
    ["/whiteboard", WHITEBOARD_EMPTY, true],
  ])("%s leaves its command word and carries the app-access block", async (typed, shown, drawing) => {
    const turns = agentFor("codex");
    const w = chat();
    expect(w.driver.submitTurn("s1", typed)).toBe(true);
    expect(w.s().blocks[0]).toMatchObject({ role: "user", text: shown, orvex: true });
    await until(() => turns.length === 1);
    const { request } = turns[0];
    const blocks = drawing ? [appAccessBlock(CMD), whiteboardBlock(CMD)] : [appAccessBlock(CMD)];
    expect(request.text).toBe([shown, ...blocks].join("\n\n"));
    expect(request.text).toContain("<orvex_app>\nThe user's Operator command enables app access in this thread, including later turns without the command. You can start");
    expect(request.text).toContain(`Run \`${CMD} --help\` for exact commands and JSON fields`);
    expect(request).toMatchObject({ appAccess: true, controlsAgents: true });
    expect(bridge.commands("control_authorize_turn")[0].args).toMatchObject({ appAccess: true });
    expect(operatorAccessOn(w.s().blocks)).toBe(true);
  });

  it.each([
    ["a plan turn", {}, { intent: "plan" as const }],
    ["an inbox chat", { inboxAsk: { id: "i1" } }, {}],
    ["an orchestration worker", { orchestrationLeadId: "lead" }, {}],
  ])("is refused in %s", (_name, over, opts) => {
    agentFor("codex");
    const w = chat(over as Partial<Session>);
    expect(w.driver.submitTurn("s1", "/operator go", [], opts)).toBe(false);
    expect(w.s().blocks.map((b) => b.text)).toEqual([OPERATOR_REFUSED]);
  });

  it("keeps access for later turns until it is turned off, then the core forgets the grant", async () => {
    const turns = agentFor("codex");
    const w = chat();
    w.driver.submitTurn("s1", "/operator hello");
    await until(() => turns.length === 1);
    turns[0].end();
    await until(() => !w.s().busy);
    w.driver.submitTurn("s1", "and now?");
    await until(() => turns.length === 2);
    expect(turns[1].request).toMatchObject({ text: "and now?", appAccess: true });
    turns[1].end();
    await until(() => !w.s().busy);
    bridge.handle("control_revoke_app_access", () => {
      throw new Error("control is down");
    });
    expect(await disableOperator(w.host, "s1")).toBe(false);
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", text: "Could not disable Operator: control is down" });
    bridge.handle("control_revoke_app_access", () => null);
    expect(await disableOperator(w.host, "s1")).toBe(true);
    expect(bridge.commands("control_revoke_app_access").at(-1)!.args).toEqual({ sessionId: "s1" });
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", text: OPERATOR_DISABLED, operatorAccess: false });
    expect(await disableOperator(w.host, "s1")).toBe(false);
    w.driver.submitTurn("s1", "plain again");
    await until(() => turns.length === 3);
    expect(turns[2].request.appAccess).toBeUndefined();
  });
});

describe("admission", () => {
  it("refuses a chat whose account was removed, and writes the recent models at every dispatch", async () => {
    const turns = agentFor("claude");
    saveProviderAccount({ id: "account-work", provider: "claude", label: "Work" });
    const w = chat({ providerAccountId: "account-gone", model: "opus" }, "claude");
    expect(w.driver.submitTurn("s1", "hi")).toBe(false);
    expect(w.s().blocks.at(-1)).toMatchObject({ role: "system", text: REMOVED_ACCOUNT });
    w.host.updateSession("s1", (s) => ({ ...s, providerAccountId: "account-work", blocks: [] }));
    expect(w.driver.submitTurn("s1", "hi")).toBe(true);
    await until(() => turns.length === 1);
    expect(recentModels()[0]).toEqual({ harness: "claude", model: "opus" });
  });

  it("queues a message meant to steer interactive Claude, then stops the turn for it unless Claude waits for an answer", () => {
    agentFor("claude");
    const interactive = { busy: true, turnReady: true, modelSettings: { claudeExecution: "interactive" } };
    const waiting = chat({ ...interactive, pendingQuestion: { requestId: "q", questions: [] } }, "claude");
    expect(waiting.driver.submitTurn("s1", "use the other file", [], { followUpBehavior: "steer" })).toBe(true);
    expect(waiting.s().queuedMessages!.map((m) => m.text)).toEqual(["use the other file"]);
    expect(waiting.s().blocks.at(-1)!.text).toBe(CLAUDE_WAITING_STEER);
    const working = chat(interactive, "claude");
    expect(working.driver.submitTurn("s1", "use the other file", [], { followUpBehavior: "steer" })).toBe(true);
    expect(working.s().queueStatus).toBe("steering");
    expect(working.s().blocks.some((b) => b.text === CLAUDE_WAITING_STEER)).toBe(false);
  });
});
