import { resetHarnessClientForTests } from "../../harness/client";
import { useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import type { HarnessEvent, TurnRequest } from "../../harness/types";
import { CommandCodeAdapter, cmdcArguments } from "./cmdcAdapter";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
});

let n = 0;
function turn(over: Partial<TurnRequest> = {}) {
  const events: HarnessEvent[] = [];
  return { sessionId: `cmdc-${++n}`, cwd: "/work/app", text: "fix it", runtimeMode: "supervised", onEvent: (e: HarnessEvent) => events.push(e), events, ...over } as TurnRequest & { events: HarnessEvent[] };
}

// Each run: when stdin closes, print the lines and exit with the code.
function cmdcRuns(sessionId: string, runs: { lines: unknown[]; code: number }[]) {
  let i = 0;
  bridge.tool(sessionId, {
    onClose: () => {
      const r = runs[i++];
      bridge.stdout(sessionId, ...r.lines.map((l) => JSON.stringify(l)));
      bridge.exit(sessionId, r.code);
    },
  });
}

describe("Command Code", () => {
  it("starts with its print-mode arguments in order", () => {
    expect(cmdcArguments({ model: "claude-sonnet-4-6", resume: "ses_1", runtimeMode: "full-access", plan: false, ephemeral: false })).toEqual([
      "-p", "--output-format", "json", "--skip-onboarding", "--trust", "--no-auto-update", "--model", "claude-sonnet-4-6", "--resume", "ses_1", "--yolo",
    ]);
  });

  it("refuses a model with a blank before anything starts", async () => {
    await expect(new CommandCodeAdapter().sendTurn(turn({ model: "command-code:a b" }))).rejects.toThrow('Command Code model "a b" has unsupported characters.');
    expect(bridge.commands("harness_spawn")).toHaveLength(0);
  });

  it("runs a turn, binds the conversation and shows the Read only notice after a denial", async () => {
    const t = turn();
    cmdcRuns(t.sessionId, [
      {
        code: 0,
        lines: [
          { type: "event", event: { type: "run_start", sessionId: "ses_9" } },
          { type: "event", event: { type: "tool_queued", toolCallId: "t1", toolName: "edit_file", input: { path: "a.ts" } } },
          { type: "event", event: { type: "tool_denied", toolCallId: "t1", reason: "" } },
          { type: "event", event: { type: "text_delta", delta: "I can't edit." } },
          { type: "result", subtype: "success", sessionId: "ses_9", usage: { inputTokens: 10, outputTokens: 3 } },
        ],
      },
    ]);
    const adapter = new CommandCodeAdapter();
    await adapter.sendTurn(t);
    const stdin = bridge.commands("harness_write")[0].args;
    expect(stdin.close).toBe(true);
    expect(String(stdin.line)).toMatch(/^fix it\n\n\(Keep working until the task is done\./);
    expect(adapter.boundId(t.sessionId)).toBe("ses_9");
    expect(t.events).toContainEqual({ type: "tool.started", callId: "t1", title: "Edit a.ts", kind: "edit", status: "pending", preview: { kind: "write", path: "a.ts" } });
    expect(t.events).toContainEqual(expect.objectContaining({ type: "status", key: "command-code-access" }));
    expect(t.events.find((e) => e.type === "tool.updated")).toMatchObject({ status: "failed", detail: "Not allowed" });
  });

  it("maps exit 5 to the rate-limit text even when the tool printed another error", async () => {
    const t = turn();
    cmdcRuns(t.sessionId, [{ code: 5, lines: [{ type: "result", subtype: "error", error: "HTTP 429 from upstream" }] }]);
    await expect(new CommandCodeAdapter().sendTurn(t)).rejects.toThrow("Command Code is rate limited right now. Wait a moment, then try again.");
  });

  it("retries an unknown resume once without resuming", async () => {
    const t = turn();
    const adapter = new CommandCodeAdapter();
    adapter.bindSession(t.sessionId, "ses_old", "/work/app");
    cmdcRuns(t.sessionId, [
      { code: 1, lines: [{ type: "result", subtype: "error", error: "No session found to resume: ses_old" }] },
      { code: 0, lines: [{ type: "result", subtype: "success", sessionId: "ses_new", finalText: "done" }] },
    ]);
    await adapter.sendTurn(t);
    const spawns = bridge.commands("harness_spawn").map((c) => c.args.args as string[]);
    expect(spawns[0]).toContain("--resume");
    expect(spawns[1]).not.toContain("--resume");
    expect(t.events).toContainEqual({ type: "status", text: "Command Code had not saved this conversation yet, so it starts fresh. It won't remember earlier messages in this chat." });
    expect(adapter.boundId(t.sessionId)).toBe("ses_new");
  });
});
