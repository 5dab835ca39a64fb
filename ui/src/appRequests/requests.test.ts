import { describe, expect, it } from "vitest";
import { createControlRouter, NO_APP_ACCESS, NO_RUN, type ControlPort } from "./router";
import { buildNotice, CompletionMonitor, withoutSessionResults, type CompletionNotice, type SessionOutcome } from "./completion";
import { turnExcerpts } from "./excerpts";
import { normalizeDrawOps, OPS_MESSAGE } from "./whiteboardOps";
import { runAppAction } from "./dispatcher";
import { addSession, memoryWindow } from "./testing/memoryServices";
import { newSession, type Session } from "../workspace";
import { OPERATOR_DISABLED } from "../turns";

const operatorSession = (id: string, extra: Partial<Session> = {}): Session =>
  ({ ...newSession({ id, cwd: "/p/a" }), blocks: [{ id: "u1", role: "user", text: "list", orvex: true }], ...extra }) as Session;

const noRuns: ControlPort = { handle: () => Promise.reject(new Error(NO_RUN)), leadsRun: () => false };

function router(sessions: Session[], run: (s: Session, requestId: string, action: string, input: unknown) => Promise<unknown>, control: ControlPort = noRuns) {
  const replies: { id: string; response: { ok: boolean; result?: unknown; error?: string } }[] = [];
  const r = createControlRouter({
    session: (id) => sessions.find((s) => s.id === id),
    isOrvo: (id) => id === "orvo",
    appChat: (id) => id.startsWith("ask"),
    revoking: (id) => id === "revoking",
    run,
    reply: async (id, response) => void replies.push({ id, response: response as never }),
    control: () => control,
  });
  const ask = async (sessionId: string, requestId: string, input: unknown = {}, namespace = "app", action = "sessions.list") => {
    await r.handle({ id: `${sessionId}/${requestId}`, namespace, sessionId, requestId, action, input });
    return replies[replies.length - 1].response;
  };
  return { ask, ledgerSize: r.ledgerSize };
}

describe("control request routing", () => {
  it.each([
    ["an unknown namespace", "s", "x", "Unknown CLI namespace"],
    ["a missing session", "nobody", "app", NO_APP_ACCESS],
    ["a session without an operator turn", "plain", "app", NO_APP_ACCESS],
    ["a session whose access was turned off", "off", "app", NO_APP_ACCESS],
    ["a session being revoked", "revoking", "app", NO_APP_ACCESS],
    ["a worker", "worker", "app", NO_APP_ACCESS],
    ["an inbox ask", "inbox", "app", NO_APP_ACCESS],
    ["a control request without orchestration", "s", "control", NO_RUN],
  ])("answers %s with its error", async (_, sessionId, namespace, error) => {
    const sessions = [
      operatorSession("s"),
      { ...newSession({ id: "plain" }), blocks: [{ id: "u", role: "user", text: "/operators hi" }] } as Session,
      operatorSession("off", { blocks: [{ id: "u", role: "user", text: "x", orvex: true }, { id: "o", role: "system", text: OPERATOR_DISABLED, operatorAccess: false }] }),
      operatorSession("revoking"),
      operatorSession("worker", { orchestrationLeadId: "lead" }),
      operatorSession("inbox", { inboxAsk: { id: 1 } }),
    ];
    let ran = 0;
    const { ask } = router(sessions, async () => ++ran);
    expect(await ask(sessionId, "r", {}, namespace)).toEqual({ ok: false, error });
    expect(ran).toBe(0);
  });

  it("lets an orvo, a thread opened with /orvo and an Ask chat use the app client", async () => {
    const opened = { ...newSession({ id: "opened" }), blocks: [{ id: "u", role: "user", text: "/Orvo what now" }] } as Session;
    const { ask } = router([opened, operatorSession("orvo", { blocks: [] }), operatorSession("ask-1", { blocks: [{ id: "u", role: "user", text: "What did I do?" }] })], async () => "done");
    expect(await ask("opened", "r")).toEqual({ ok: true, result: "done" });
    expect(await ask("orvo", "r")).toEqual({ ok: true, result: "done" });
    expect(await ask("ask-1", "r")).toEqual({ ok: true, result: "done" });
  });

  it("answers a repeat from the ledger, runs a failed one again and forgets the oldest of 257", async () => {
    let runs = 0;
    let failNext = false;
    const { ask, ledgerSize } = router([operatorSession("s")], async (_s, requestId) => {
      runs++;
      if (failNext) {
        failNext = false;
        throw new Error("boom");
      }
      return `result ${requestId} #${runs}`;
    });
    expect(await ask("s", "a", { x: 1 })).toEqual({ ok: true, result: "result a #1" });
    expect(await ask("s", "a", { x: 1 })).toEqual({ ok: true, result: "result a #1" });
    expect(await ask("s", "a", { x: 2 })).toEqual({ ok: false, error: "Request ID was already used with different input" });
    failNext = true;
    expect(await ask("s", "b")).toEqual({ ok: false, error: "boom" });
    expect(await ask("s", "b")).toEqual({ ok: true, result: "result b #3" });
    for (let i = 0; i < 255; i++) await ask("s", `n${i}`);
    expect(ledgerSize()).toBe(256);
    expect(await ask("s", "a", { x: 2 })).toEqual({ ok: true, result: expect.stringMatching(/^result a #/) });
  });

  it("hands control requests to the orchestration port once it is provided", async () => {
    const port: ControlPort = { handle: async (sessionId, _r, action) => `${sessionId}:${action}`, leadsRun: (id) => id === "s" };
    const { ask } = router([operatorSession("s")], async () => "app", port);
    expect(await ask("s", "r", {}, "control", "status")).toEqual({ ok: true, result: "s:status" });
    expect(await ask("s", "r2")).toEqual({ ok: false, error: NO_APP_ACCESS });
  });
});

const outcome = (sessionId: string, extra: Partial<SessionOutcome> = {}): SessionOutcome => ({
  sessionId, project: "/p/a", title: `T ${sessionId}`, status: "completed", originalPrompt: "p", result: "r", truncated: false, ...extra,
});

describe("completion notices", () => {
  it("gives one notice for two sessions of a turn, after both stopped and the turn ended", async () => {
    const ready: CompletionNotice[] = [];
    const monitor = new CompletionMonitor((_o, notice) => void ready.push(notice));
    const origin = { orvoId: "o", turn: 3 };
    const a = monitor.watch(origin, "ra", "sa", { awaitAcceptance: true });
    const b = monitor.watch(origin, "rb", "sb", { awaitAcceptance: true });
    a.accept();
    b.accept();
    a.report(outcome("sa"));
    monitor.closeInactive(() => true);
    b.report(outcome("sb", { status: "failed" }));
    expect(ready).toEqual([]);
    monitor.closeInactive(() => false);
    expect(ready).toHaveLength(1);
    expect(ready[0].orvoSessionCompletion).toEqual({ sessionId: "sa", title: "2 session results", status: "failed", sessionCount: 2 });
    expect(ready[0].text.startsWith("Orvex completion notification: all monitored sessions")).toBe(true);
    expect(monitor.waiting).toBe(0);
  });

  it("drops a stopped session's result; a batch left empty sends nothing", () => {
    const ready: CompletionNotice[] = [];
    const monitor = new CompletionMonitor((_o, notice) => void ready.push(notice));
    const r = monitor.watch({ orvoId: "o", turn: 1 }, "ra", "sa", { awaitAcceptance: true });
    r.accept();
    monitor.dismissSession("o", "sa");
    r.report(outcome("sa"));
    monitor.closeInactive(() => false);
    expect(ready).toEqual([]);
    expect(monitor.waiting).toBe(0);
  });

  it("cuts four results to 2,000-character prompts and 9,000-character results", () => {
    const long = outcome("x", { originalPrompt: "p".repeat(12_000), result: "r".repeat(12_000) });
    const notice = buildNotice("n", ["a", "b", "c", "d"].map((id) => ({ ...long, sessionId: id })));
    const payload = JSON.parse(notice.text.slice(notice.text.indexOf("\n\n") + 2)) as { sessions: SessionOutcome[] };
    expect(payload.sessions.map((s) => [s.originalPrompt.length, s.result.length, s.truncated])).toEqual(Array(4).fill([2000, 9000, true]));
  });

  it("takes a dismissed session out of queued notices, leaving an altered one alone", () => {
    const shared = buildNotice("n2", [outcome("a"), outcome("b")]);
    const altered = { ...buildNotice("n3", [outcome("a"), outcome("c")]), text: "Orvex completion notification: x\n\n{not json" };
    const single = buildNotice("n1", [outcome("a")]);
    const plain = { id: "m", text: "hello" };
    const left = withoutSessionResults([single, shared, altered, plain], "a");
    expect(left.map((m) => m.id)).toEqual(["n2", "n3", "m"]);
    expect((left[0] as CompletionNotice).orvoSessionCompletion).toEqual({ sessionId: "b", title: "T b", status: "completed" });
    expect(left[1]).toBe(altered);
  });
});

describe("turn excerpts", () => {
  const blocks = [1, 2, 3, 4, 5].flatMap((n) => [
    { id: `t${n}`, role: "user", text: n === 1 ? "/orvo" : `ask ${n}` },
    ...(n === 2 ? [] : [{ id: `a${n}`, role: "assistant", text: `first ${n}` }, { id: `b${n}`, role: "assistant", text: `last ${n}` }]),
  ]);
  const session = { id: "s", title: "S", blocks };

  it("pages backwards three turns at a time", () => {
    const latest = turnExcerpts(session, {});
    expect(latest.turns.map((t) => t.turnId)).toEqual(["t3", "t4", "t5"]);
    expect(latest.nextBefore).toBe("t3");
    expect(latest.turns[2]).toEqual({ turnId: "t5", user: { text: "ask 5", truncated: false }, assistant: { text: "last 5", truncated: false }, earlierAssistantMessages: 1 });
    const older = turnExcerpts(session, { before: "t3" });
    expect(older.turns.map((t) => [t.turnId, t.user.text, t.assistant?.text ?? null])).toEqual([
      ["t1", "Explain what you can do in Orvex with the app CLI.", "last 1"],
      ["t2", "ask 2", null],
    ]);
    expect(older.nextBefore).toBeNull();
  });

  it.each([
    [{ before: "a3" }, "before is not a turn ID in this session"],
    [{ limit: 4 }, "limit must be an integer from 1 to 3"],
    [{ limit: 0 }, "limit must be an integer from 1 to 3"],
    [{ maxChars: 199 }, "maxChars must be an integer from 200 to 6000"],
    [{ maxChars: 6001 }, "maxChars must be an integer from 200 to 6000"],
  ])("refuses %j", (options, message) => {
    expect(() => turnExcerpts(session, options)).toThrow(message);
  });

  it("does not mark a text of exactly maxChars as cut", () => {
    const s = { id: "s", blocks: [{ id: "u", role: "user", text: "x".repeat(200) }, { id: "a", role: "assistant", text: "y".repeat(201) }] };
    const [turn] = turnExcerpts(s, { maxChars: 200 }).turns;
    expect([turn.user.truncated, turn.assistant?.truncated, turn.assistant?.text.length]).toEqual([false, true, 200]);
  });
});

describe("whiteboard operations", () => {
  it("keeps the first 200 additions and drops what is not valid", () => {
    const adds = Array.from({ length: 250 }, (_, i) => ({ type: "rectangle", id: `r${i}`, x: i, y: "5", strokeColor: i === 0 ? "red" : "#abc" }));
    const ops = normalizeDrawOps({ add: [...adds.slice(0, 1), { type: "blob" }, ...adds.slice(1)] });
    expect(ops.add).toHaveLength(199);
    expect(ops.add![0]).toEqual({ type: "rectangle", id: "r0", x: 0, y: 5, width: 180, height: 70 });
    expect(ops.add![1]).toMatchObject({ id: "r1", strokeColor: "#abc" });
    expect(normalizeDrawOps({ update: [{ id: "a", x: 1e9 }], remove: ["b", "bad id!"] })).toEqual({ update: [{ id: "a", x: 100_000 }], remove: ["b"] });
    for (const bad of [[], {}, "x", { add: [{ type: "text", x: 1, y: 1 }] }]) expect(() => normalizeDrawOps(bad)).toThrow(OPS_MESSAGE);
  });

  it("draws through the window's board, in a sheet chat on its own sheet only", async () => {
    const w = memoryWindow();
    const drawn: unknown[] = [];
    w.services.whiteboard = { draw: async (r) => (drawn.push(r), { sheetId: "s1" }), read: async () => ({}), readFromDisk: async () => ({}) };
    const me = addSession(w, { id: "me" });
    await expect(runAppAction(me, "r", "whiteboard.draw", { ops: [] }, w.services)).rejects.toThrow(OPS_MESSAGE);
    expect(await runAppAction(me, "r", "whiteboard.draw", { name: "  My   flow ", ops: [{ type: "ellipse", x: 0, y: 0 }] }, w.services)).toEqual({ sheetId: "s1" });
    expect(drawn[0]).toMatchObject({ name: "My flow" });
    const sheetChat = addSession(w, { id: "sheet-chat" });
    await expect(runAppAction(sheetChat, "r", "whiteboard.draw", { sheetId: "other", ops: [{ type: "ellipse", x: 0, y: 0 }] }, w.services)).rejects.toThrow(
      "This Whiteboard chat draws on its own sheet only. Leave out sheetId.",
    );
  });
});
