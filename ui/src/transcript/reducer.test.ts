import type { HarnessEvent } from "../harness/types";
import {
  applyHarnessEvent,
  applyHarnessEvents,
  finishTurn,
  queueUserMessage,
  startTurn,
  type ChatState,
} from "./reducer";
import { toolBlockTitle, toolCallTitle, buildToolPreview } from "./toolTitles";

const chat = (over: Partial<ChatState> = {}): ChatState => ({ id: "s1", harness: "codex", cwd: "/work/app", blocks: [], ...over });
const run = (events: HarnessEvent[], state = startTurn(chat(), "hi")) => applyHarnessEvents(state, events);

describe("streamed text", () => {
  it("snapshots that repeat and extend the answer give one block with the longest text", () => {
    const s = run([
      { type: "message.delta", text: "The" },
      { type: "message.delta", text: "The answer" },
      { type: "message.delta", text: "The answer is 4" },
    ]);
    const assistant = s.blocks.filter((b) => b.role === "assistant");
    expect(assistant.map((b) => b.text)).toEqual(["The answer is 4"]);
  });
});

describe("applyHarnessEvent", () => {
  it("returns the same state object when an event changes nothing", () => {
    const s = run([{ type: "message.delta", text: "x" }, { type: "tool.started", callId: "c1", title: "Read a.ts", kind: "read" }]);
    for (const ev of [
      { type: "unknown.event" },
      { type: "reasoning.delta", text: "" },
      { type: "tool.started", callId: "c1", title: "Read a.ts", kind: "read" },
      { type: "context.stale" },
      { type: "question.resolved", requestId: "nope" },
      { type: "agent.step", callId: "missing", stepId: "1", kind: "message", text: "t" },
      { type: "tasks.updated", items: [] },
    ] as HarnessEvent[]) {
      expect(applyHarnessEvent(s, ev)).toBe(s);
    }
  });

  it("clips a 9,000-character detail to 8,000 plus an ellipsis line", () => {
    const s = run([{ type: "tool.updated", callId: "c1", title: "Run", kind: "execute", detail: "x".repeat(9000), status: "completed" }]);
    const tool = s.blocks.find((b) => b.role === "tool")!;
    expect(tool.tool!.detail).toBe("x".repeat(8000) + "\n…");
    expect(tool.streaming).toBe(false);
  });

  it("keeps the last 300 of 301 sub-agent steps", () => {
    let s = run([{ type: "tool.started", callId: "a1", title: "Explore", kind: "agent", agentModel: "m" }]);
    const steps: HarnessEvent[] = [];
    for (let i = 1; i <= 301; i++) steps.push({ type: "agent.step", callId: "a1", stepId: `s${i}`, kind: "message", text: `step ${i}` });
    s = applyHarnessEvents(s, steps);
    const run2 = s.blocks.find((b) => b.role === "tool")!.agentRun!;
    expect(run2.steps).toHaveLength(300);
    expect(run2.steps[0].id).toBe("s2");
    expect(run2.steps[299].id).toBe("s301");
  });

  it("removes the task block on an empty list and renders marks", () => {
    let s = run([
      {
        type: "tasks.updated",
        items: [
          { id: "1", text: "plan", status: "completed" },
          { id: "2", text: "build", status: "in_progress" },
          { id: "3", text: "ship", status: "pending" },
        ],
      },
    ]);
    const tasks = s.blocks.find((b) => b.role === "tasks")!;
    expect(tasks.text).toBe("[x] plan\n[~] build\n[ ] ship");
    s = applyHarnessEvent(s, { type: "tasks.updated", items: [] });
    expect(s.blocks.some((b) => b.role === "tasks")).toBe(false);
  });

  it("a usage-limit session error pauses the queue, fails running tools and adds an error notice", () => {
    let s = run([{ type: "tool.started", callId: "t1", title: "Run tests", kind: "execute", status: "in_progress" }]);
    s = queueUserMessage(s, "next");
    s = { ...s, queuedMessages: [{ id: "q1", text: "next", blockId: s.blocks[s.blocks.length - 1].id }] };
    s = applyHarnessEvent(s, { type: "session.error", message: "You've hit your usage limit for today" });
    expect(s.usageLimit).toEqual({});
    expect(s.queueStatus).toBe("paused");
    expect(s.blocks.find((b) => b.role === "tool")!.tool!.status).toBe("failed");
    const last = s.blocks[s.blocks.length - 1];
    expect(last).toMatchObject({ role: "system", notice: "error", text: "You've hit your usage limit for today" });
    expect(s.busy).toBe(false);
  });

  it("an update without call id joins the approval-created block of the same title", () => {
    let s = run([{ type: "approval.requested", requestId: "r1", title: "Run npm test", kind: "execute" }]);
    s = applyHarnessEvent(s, { type: "tool.updated", title: "Run npm test", kind: "execute", status: "completed", detail: "ok" });
    const tools = s.blocks.filter((b) => b.role === "tool");
    expect(tools).toHaveLength(1);
    expect(tools[0].tool!.detail).toBe("ok");
  });

  it("drops a streaming assistant block of only an ellipsis when a tool block follows", () => {
    const s = run([{ type: "message.delta", text: "…" }, { type: "tool.started", callId: "c", title: "Read x.ts", kind: "read" }]);
    expect(s.blocks.map((b) => b.role)).toEqual(["user", "tool"]);
  });

  it("approvals are cancelled when the turn finishes", () => {
    let s = run([{ type: "approval.requested", requestId: "r1", callId: "c1", title: "Edit a", kind: "edit" }]);
    s = finishTurn(s, Date.now());
    const tool = s.blocks.find((b) => b.role === "tool")!;
    expect(tool.approval!.decided).toBe("cancelled");
    expect(tool.tool!.status).toBe("cancelled");
  });
});

describe("tool titles", () => {
  it.each([
    [{ kind: "read", title: "Read" }, "Read"],
    [{ kind: "read", title: "Read", path: "src/a.ts" }, "Read src/a.ts"],
    [{ kind: "execute", title: "bash", command: "bash -lc 'cat /work/app/f.txt | head'", cwd: "/work/app" }, "Read f.txt"],
    [{ kind: "execute", title: "Shell", command: "npm test" }, "npm test"],
    [{ kind: "agent", title: "Agent" }, "Subagent"],
    [{ kind: "skill", title: "skill", skill: "//review" }, "Skill /review"],
    [{ kind: "search", title: "grep", query: "TODO" }, "Find TODO"],
  ])("%j → %s", (input, expected) => expect(toolCallTitle(input)).toBe(expected));

  it("a block title uses the path relative to the session folder", () => {
    const preview = buildToolPreview({ title: "Read", kind: "read", rawInput: { path: "/work/app/src/main.ts" } });
    expect(toolBlockTitle("read", "Read", preview, "/work/app")).toBe("Read src/main.ts");
  });

  it("an edit with old and new strings previews from one line before the change, at most 6 lines", () => {
    const oldText = "a\nb\nc\nd\ne\nf\ng\nh";
    const newText = "a\nb\nC\nd\ne\nf\ng\nh";
    const p = buildToolPreview({ title: "Edit", kind: "edit", rawInput: { file_path: "x.ts", old_string: oldText, new_string: newText } })!;
    expect(p.kind).toBe("write");
    expect(p.lines!.length).toBeLessThanOrEqual(6);
    expect(p.lines![0]).toEqual({ kind: "context", text: "b" });
    expect(p.lines![1]).toEqual({ kind: "del", text: "c" });
    expect(p.additions).toBe(1);
    expect(p.deletions).toBe(1);
  });
});

describe("the turn model of a new user block", () => {
  it("names a model the catalogue lacks as its tool does, without the harness prefix", () => {
    const cases: [Partial<ChatState>, string][] = [
      [{ harness: "codex", model: "codex:gpt-9-mini" }, "gpt-9-mini"],
      [{ harness: "opencode", model: "opencode:fixture/fixture-model" }, "fixture/fixture-model"],
      // Another tool's id is kept as it stands.
      [{ harness: "codex", model: "claude:opus" }, "claude:opus"],
    ];
    for (const [over, name] of cases) {
      const block = startTurn(chat(over), "hi").blocks.at(-1);
      expect(block?.turnModel).toEqual({ harness: over.harness, id: over.model, name });
    }
  });
});

describe("the model of the running turn", () => {
  const reported = { harness: "claude", id: "claude-haiku-4-5-20251001", name: "claude-haiku-4-5-20251001" };
  it("follows the model the tool reports while the turn runs and is gone when it ends", () => {
    const started = startTurn(chat({ harness: "claude", model: "claude:sonnet-4.6" }), "hi");
    expect(started.activeTurnModel?.id).toBe("claude:sonnet-4.6");
    const running = applyHarnessEvent(started, { type: "turn.model", turnModel: reported });
    expect(running.activeTurnModel).toEqual(reported);
    expect(running.blocks.at(-1)?.turnModel).toEqual(reported);
    // The same report again changes nothing.
    expect(applyHarnessEvent(running, { type: "turn.model", turnModel: reported })).toBe(running);
    expect(finishTurn(running).activeTurnModel).toBeUndefined();
  });

  it("is not set by a report that comes after the turn ended", () => {
    const ended = finishTurn(startTurn(chat({ harness: "claude", model: "claude:sonnet-4.6" }), "hi"));
    expect(applyHarnessEvent(ended, { type: "turn.model", turnModel: reported }).activeTurnModel).toBeUndefined();
  });

  it("names the model of a turn started elsewhere until that turn finishes", () => {
    const external = applyHarnessEvents(chat({ harness: "claude", model: "claude:sonnet-4.6" }), [
      { type: "externalTurn.started", turnId: "t1", text: "from the phone" },
      { type: "turn.model", turnModel: reported },
    ]);
    expect(external.activeTurnModel).toEqual(reported);
    expect(applyHarnessEvent(external, { type: "externalTurn.finished", turnId: "t1" }).activeTurnModel).toBeUndefined();
  });
});

describe("a fork's conversation bound", () => {
  it("closes every open origin and says again how the fork stands", () => {
    const origin = { sessionId: "s1", sourceSessionId: "src", sourceTitle: "Fix the parser", harness: "codex", mode: "native", status: "uncertain", fork: { sourceProviderSessionId: "t1", workCwd: "/w" } };
    const state = chat({ blocks: [{ id: "o", role: "system", text: "Branched from “Fix the parser” · Codex may not have received your first message. Nothing was resent.", branchOrigin: origin }] });
    const bound = applyHarnessEvents(state, [{ type: "session.providerBound", providerSessionId: "t2" }]);
    expect(bound.providerSessionId).toBe("t2");
    expect(bound.blocks[0]).toMatchObject({ text: "Branched from “Fix the parser” · keeps Codex's full history", branchOrigin: { status: "done" } });
    expect(bound.blocks[0].branchOrigin).not.toHaveProperty("fork");
  });
});
