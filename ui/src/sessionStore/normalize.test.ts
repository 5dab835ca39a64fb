import {
  BTW_INTERRUPTED,
  PLANNING_INTERRUPTED,
  SIDECHAT_CONTEXT_CAPPED,
  hydrateQueuedMessages,
  hydrateSession,
  normalizeBlock,
  normalizeHoldReason,
  normalizeLinkedWorkItem,
  normalizeQueuedMessages,
  normalizeSessionSummary,
  normalizeSidechat,
  prepareQueuedMessages,
} from "./index";
import { normalizeSpawnedSessions } from "./blocks";
import { cutUtf8, utf8Length } from "./records";

const bytes = (t: string) => new TextEncoder().encode(t).length;
const steps = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `s${i}`, kind: "tool", text: `step ${i}` }));
const thread = (over: Record<string, unknown> = {}) => ({
  id: "t1",
  sourceEndBlockId: "b1",
  createdAt: 1,
  updatedAt: 2,
  status: "running",
  messages: [{ id: "m1", role: "user", text: "why?", createdAt: 1 }],
  ...over,
});

describe("normalizeBlock", () => {
  // [case, block, hydrate, expected (undefined: dropped)]
  const cases: [string, Record<string, unknown>, boolean, unknown][] = [
    ["a truthy draft on a user block is true", { id: "u", role: "user", text: "x", draft: "yes" }, true, { id: "u", role: "user", text: "x", draft: true }],
    ["an assistant block loses its draft", { id: "a", role: "assistant", text: "x", draft: true }, true, { id: "a", role: "assistant", text: "x" }],
    ["members outside the list are dropped", { id: "a", role: "assistant", text: "x", streaming: true, secret: 1, sentAt: 5 }, false, { id: "a", role: "assistant", text: "x" }],
    ["an undecided approval block disappears", { id: "p", role: "approval", text: "", approval: { requestId: "r" } }, false, undefined],
    [
      "a decided approval keeps its listed members, the hint cut to 200",
      { id: "p", role: "approval", text: "", approval: { requestId: "r", decided: "allow", sessionScopeHint: "h".repeat(300), scope: "forever", extra: 1, serverScope: { serverName: " ", hint: "x" } } },
      false,
      { id: "p", role: "approval", text: "", approval: { requestId: "r", decided: "allow", sessionScopeHint: "h".repeat(200) } },
    ],
    ["a tasks block without valid items disappears", { id: "t", role: "tasks", text: "", taskList: { items: [{ text: " ", status: "pending" }, { text: "x", status: "odd" }] } }, false, undefined],
    ["a handoff block without a valid handoff disappears", { id: "h", role: "handoff", text: "", handoff: { from: "claude", to: "nobody", status: "ready" } }, false, undefined],
    ["an image block without a valid image disappears", { id: "i", role: "image", text: "", image: { path: "/a.png", name: "a", mimeType: "text/plain", size: 3 } }, false, undefined],
    ["a plan block without plan is a ready plan of its text", { id: "p", role: "plan", text: "Do it" }, false, { id: "p", role: "plan", text: "Do it", plan: { status: "ready", originalText: "Do it" } }],
    ["a streaming plan comes back ready", { id: "p", role: "plan", text: "T", plan: { status: "streaming", key: " k " } }, true, { id: "p", role: "plan", text: "T", plan: { key: "k", status: "ready", originalText: "T" } }],
    [
      "a preparing handoff is ready and pending",
      { id: "h", role: "handoff", text: "", handoff: { from: "claude", to: "codex", status: "preparing", brief: "dropped" } },
      false,
      { id: "h", role: "handoff", text: "", handoff: { from: "claude", to: "codex", status: "ready", pending: true } },
    ],
    [
      "planning orchestration becomes invalid",
      { id: "o", role: "system", text: "", orchestration: { status: "planning", tasks: [] } },
      false,
      { id: "o", role: "system", text: "", orchestration: { status: "invalid", tasks: [], error: PLANNING_INTERRUPTED } },
    ],
    [
      "a running by-the-way thread hydrates as an error",
      { id: "u", role: "user", text: "x", btwThreads: [thread()] },
      true,
      { id: "u", role: "user", text: "x", btwThreads: [{ ...thread(), status: "error", error: BTW_INTERRUPTED }] },
    ],
    ["a running by-the-way thread is saved running", { id: "u", role: "user", text: "x", btwThreads: [thread()] }, false, { id: "u", role: "user", text: "x", btwThreads: [thread()] }],
    [
      "a tool is kept whole, its detail included",
      { id: "t", role: "tool", text: "Read a", tool: { callId: "c", kind: "read", detail: "big", detailOmitted: true } },
      false,
      { id: "t", role: "tool", text: "Read a", tool: { callId: "c", kind: "read", detail: "big", detailOmitted: true } },
    ],
    [
      "user-only members are dropped on other roles and checked on user blocks",
      { id: "u", role: "user", text: "x", sentAt: 3, intent: "build", appRequestId: "a".repeat(513), orchestrationLeadId: "lead-1", providerTurnId: "bad id", internal: 1 },
      false,
      { id: "u", role: "user", text: "x", sentAt: 3, orchestrationLeadId: "lead-1", internal: true },
    ],
    [
      "a phone's or a linked app's request id keeps its colon",
      { id: "u", role: "user", text: "x", appRequestId: "3f2c9a1e-device:start-1" },
      false,
      { id: "u", role: "user", text: "x", appRequestId: "3f2c9a1e-device:start-1" },
    ],
    ["a request id with a control character is dropped", { id: "u", role: "user", text: "x", appRequestId: "a\nb" }, false, { id: "u", role: "user", text: "x" }],
    [
      "an interjection and a notice on a system block",
      { id: "s", role: "system", text: "note", interjection: { customType: " advisor ", severity: "huge" }, notice: "error" },
      false,
      { id: "s", role: "system", text: "note", interjection: { customType: "advisor" }, notice: "error" },
    ],
  ];
  it.each(cases)("%s", (_name, block, hydrate, expected) => {
    expect(normalizeBlock(block, { hydrate })).toEqual(expected);
  });

  it("keeps the last 100 of 150 valid steps and names an unnamed run", () => {
    const run = normalizeBlock({ id: "r", role: "tool", text: "", agentRun: { name: "  ", steps: [...steps(150), { id: "", kind: "tool" }] } })!.agentRun!;
    expect(run.name).toBe("Subagent");
    expect(run.steps).toHaveLength(100);
    expect(run.steps[0].id).toBe("s50");
    expect(run.steps[99].id).toBe("s149");
  });

  it("keeps a step's detail over its marker, and a lone marker", () => {
    const run = normalizeBlock({
      id: "r",
      role: "tool",
      text: "",
      agentRun: { name: "n", steps: [{ id: "a", kind: "tool", detail: "d", detailOmitted: true }, { id: "b", kind: "tool", detailOmitted: true }] },
    })!.agentRun!;
    expect(run.steps).toEqual([
      { id: "a", kind: "tool", text: "", detail: "d" },
      { id: "b", kind: "tool", text: "", detailOmitted: true },
    ]);
  });

  it("gives a value or nothing for random JSON, never an exception", () => {
    let seed = 7;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
    const leaf = (): unknown => [null, true, 0, -1, 1.5, NaN, "", " ", "user", "x".repeat(600), {}, [], "claude", "planning"][Math.floor(rand() * 14)];
    const keys = ["id", "role", "text", "tool", "approval", "decided", "agentRun", "steps", "taskList", "items", "plan", "handoff", "from", "to", "status",
      "btwThreads", "messages", "review", "issues", "artifactCards", "image", "sidechat", "sourceSessionId", "sourceTitle", "queuedMessages", "attachments",
      "linkedWorkItem", "kind", "repo", "number", "orchestration", "branchOrigin", "fork", "turnModel", "harness", "noteCard", "turnUsage", "blocks"];
    const value = (depth: number): unknown => {
      if (depth > 4 || rand() < 0.3) return leaf();
      if (rand() < 0.3) return Array.from({ length: Math.floor(rand() * 4) }, () => value(depth + 1));
      const o: Record<string, unknown> = {};
      for (let i = Math.floor(rand() * 6); i > 0; i--) o[keys[Math.floor(rand() * keys.length)]] = value(depth + 1);
      if (rand() < 0.5) o.role = ["user", "assistant", "system", "approval", "tasks", "plan", "handoff", "image"][Math.floor(rand() * 8)];
      return o;
    };
    for (let i = 0; i < 1000; i++) {
      const v = value(0);
      expect(() => {
        normalizeBlock(v, { hydrate: i % 2 === 0 });
        hydrateSession(v);
        normalizeSessionSummary(v);
        normalizeSidechat(v);
        normalizeLinkedWorkItem(v);
        normalizeQueuedMessages(v);
        prepareQueuedMessages(v, v);
        hydrateQueuedMessages(v);
        normalizeHoldReason(v);
        normalizeSpawnedSessions(v);
        hydrateSession({ id: "s", blocks: [v, v], queuedMessages: [v], sidechat: v, linkedWorkItem: v });
      }).not.toThrow();
    }
  });
});

describe("side records", () => {
  it("cuts a side-chat title and context at character boundaries", () => {
    const title = "é".repeat(300); // 600 bytes
    const context = "😀".repeat(150_000); // 600,000 bytes
    const s = normalizeSidechat({ sourceSessionId: " src-1 ", sourceTitle: title, sourceContext: context })!;
    expect(s.sourceSessionId).toBe("src-1");
    expect(bytes(s.sourceTitle)).toBeLessThanOrEqual(512);
    expect(s.sourceTitle).toBe("é".repeat(256));
    expect(s.sourceContext!.endsWith(SIDECHAT_CONTEXT_CAPPED)).toBe(true);
    const kept = s.sourceContext!.slice(0, -SIDECHAT_CONTEXT_CAPPED.length);
    expect(bytes(kept)).toBe(500_000);
    expect(kept).toBe("😀".repeat(125_000));
    const small = "a".repeat(512_000);
    expect(normalizeSidechat({ sourceSessionId: "s", sourceTitle: "t", sourceContext: small })!.sourceContext).toBe(small);
    expect(normalizeSidechat({ sourceSessionId: "s", sourceTitle: "t", sourceContext: "  " })).toEqual({ sourceSessionId: "s", sourceTitle: "t" });
    expect(normalizeSidechat({ sourceSessionId: "a/b", sourceTitle: "t" })).toBeUndefined();
  });

  it("measures and cuts UTF-8 as the encoder does", () => {
    for (const t of ["", "abc", "é😀x", "\ud800lone", "日本語テキスト"]) {
      expect(utf8Length(t)).toBe(bytes(t));
      for (let n = 0; n <= bytes(t); n++) expect(bytes(cutUtf8(t, n))).toBeLessThanOrEqual(n);
    }
  });

  it.each([
    [{ kind: "pr", repo: " o/r ", number: 5 }, { kind: "pr", repo: "o/r", number: 5, url: "https://github.com/o/r/pull/5" }],
    [{ kind: "issue", repo: "o/r", number: 7 }, { kind: "issue", repo: "o/r", number: 7, url: "https://github.com/o/r/issues/7" }],
    [{ kind: "issue", repo: "o/r/x", number: 7 }, undefined],
    [{ kind: "issue", repo: "o/r", number: 0 }, undefined],
    [{ kind: "issue", repo: "o/r", number: 1.5 }, undefined],
    [[{ kind: "issue", repo: "o/r", number: 1 }], undefined],
  ])("linked work item %j", (item, expected) => {
    expect(normalizeLinkedWorkItem(item)).toEqual(expected);
  });
});

describe("sessions and queues", () => {
  it("hydrates unknown harness and runtime mode to the defaults, queues never active", () => {
    const queued = [{ id: "q1", text: "next", queueHoldReason: "  wait\n for   CI " }];
    const s = hydrateSession({ id: "s1", cwd: "/p", harness: "nope", runtimeMode: "yolo", modelSettings: "x", queuedMessages: queued, queueStatus: "active", contextUsed: 10, contextWindow: 0 });
    expect(s.harness).toBe("cursor");
    expect(s.runtimeMode).toBe("supervised");
    expect(s.modelSettings).toEqual({});
    expect(s.queueStatus).toBe("paused");
    expect(s.queueHoldReason).toBe("wait for CI");
    expect(s.queuedMessages).toEqual([{ id: "q1", text: "next" }]);
    expect(s.context).toEqual({ used: 10 });
    expect(s.busy).toBe(false);
    expect(hydrateSession({ id: "s1", queuedMessages: queued, queueStatus: "held" }).queueStatus).toBe("held");
    expect(hydrateSession({ id: "s1", queuedMessages: [{ id: "q", text: " " }], queueStatus: "held" }).queueStatus).toBeUndefined();
  });

  it("takes the lead from the first block that names another session", () => {
    const blocks = [{ id: "a", role: "user", text: "x", orchestrationLeadId: "s1" }, { id: "b", role: "user", text: "y", orchestrationLeadId: "lead" }];
    expect(hydrateSession({ id: "s1", blocks }).orchestrationLeadId).toBe("lead");
    expect(hydrateSession({ id: "s1", blocks, orchestrationLeadId: "other" }).orchestrationLeadId).toBe("other");
  });

  it("saves the first of two queued messages with one id, and only valid ones", () => {
    const q = normalizeQueuedMessages([
      { id: "q1", text: "first", intent: "dance" },
      { id: "q1", text: "second" },
      { id: "bad id", text: "x" },
      { id: "q2", text: " " },
      { id: "q3", text: "", attachments: [{ id: "a", name: "n", mimeType: "image/png", kind: "image", size: 3, data: "AAA" }] },
    ]);
    expect(q).toEqual([
      { id: "q1", text: "first" },
      { id: "q3", text: "", attachments: [{ id: "a", name: "n", mimeType: "image/png", kind: "image", size: 3, data: "AAA" }] },
    ]);
    const prepared = prepareQueuedMessages([{ id: "a", text: "x", queueHoldReason: "old" }, { id: "b", text: "y" }], "  ");
    expect(prepared).toEqual([{ id: "a", text: "x" }, { id: "b", text: "y" }]);
    expect(prepareQueuedMessages([{ id: "a", text: "x" }], "r")[0].queueHoldReason).toBe("r");
  });

  it("normalises a summary's flags, harness and side records", () => {
    const s = normalizeSessionSummary({
      id: "s",
      harness: "zzz",
      archived: 0,
      pinned: 1,
      sidebarHidden: 1,
      linkedWorkItem: { kind: "pr", repo: "bad", number: 1 },
      sidechat: { sourceSessionId: "src", sourceTitle: "T", sourceContext: "c" },
      extra: "kept",
    });
    expect(s).toEqual({ id: "s", harness: "cursor", runtimeMode: "supervised", additions: 0, deletions: 0, pinned: true, sidechat: { sourceSessionId: "src", sourceTitle: "T" }, extra: "kept" });
  });
});
