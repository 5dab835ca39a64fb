import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush, until } from "../../harness/testing/fakeBridge";
import type { TranscriptBlock } from "../../transcript/reducer";
import { addNotificationCenterItem, clearNotificationCenter } from "../../notifications";
import { newSession, type Session } from "../../workspace";
import { remoteSessionActions, setRemoteSessionActions } from "../../turns";
import { CommandCache, PENDING, REUSED_COMMAND_ID, within } from "./commandCache";
import { mobileConversationView, olderTurns, pageSize, queueSteerOffer, workPhases } from "./conversationView";
import { baselineOf, emptyBaseline, mobileJsonEdits, mobileWatchUpdate, type JsonValue, type WatchView } from "./edits";
import { logoKey, startMobileBridge, type BridgeDeps } from "./mobileBridge";
import { insideRelative, phonePath } from "./projectViews";

const block = (b: Partial<TranscriptBlock> & { id: string; role: TranscriptBlock["role"] }): TranscriptBlock => ({ text: "", ...b });

/** A session of `n` finished turns: a question and a timed answer each. */
function sessionOf(n: number, change: Partial<Session> = {}): Session {
  const blocks: TranscriptBlock[] = [];
  for (let i = 0; i < n; i++) {
    blocks.push(block({ id: `u${i}`, role: "user", text: `question ${i}`, startedAt: 1000 * i }));
    blocks.push(block({ id: `a${i}`, role: "assistant", text: `answer ${i}`, startedAt: 1000 * i + 10, durationMs: 500 }));
  }
  return { ...newSession({ id: "s1", cwd: "/p" }), blocks, ...change };
}

describe("mobile JSON edits", () => {
  it.each([
    ["equal texts", "a", "a", []],
    ["appended text counts UTF-16 units", "h😀", "h😀llo", [{ path: [], from: 3, append: "llo" }]],
    ["shrunk text", "hello", "help", [{ path: [], value: "help" }]],
    ["number", 1, 2, [{ path: [], value: 2 }]],
    [
      "array grows and shrinks",
      ["a", "b", "c", "d"],
      ["ab", "b"],
      [{ path: [0], from: 1, append: "b" }, { path: [3], remove: true }, { path: [2], remove: true }],
    ],
    ["array item added", [1], [1, 2], [{ path: [1], value: 2 }]],
    [
      "object: removals first",
      { a: 1, b: "x", gone: true },
      { b: "xy", a: 1, c: null },
      [{ path: ["gone"], remove: true }, { path: ["b"], from: 1, append: "y" }, { path: ["c"], value: null }],
    ],
    ["object to array", { a: 1 }, [1], [{ path: [], value: [1] }]],
  ])("%s", (_name, before, after, edits) => {
    expect(mobileJsonEdits(before as JsonValue, after as JsonValue)).toEqual(edits);
  });
});

describe("watch updates", () => {
  const view = (text: string, change: Partial<WatchView> = {}): WatchView => ({
    busy: true,
    older: false,
    question: null,
    usageLimit: null,
    queue: null,
    turns: [{ id: "t1", items: [{ type: "text", id: "a", text: "x".repeat(200) + text }] }],
    ...change,
  });

  it("sends nothing when nothing changed and patches a growing reply", () => {
    const first = view("Hello");
    expect(mobileWatchUpdate(emptyBaseline(), first, true)).toMatchObject({ turns: [first.turns[0]], order: ["t1"], question: null });
    const base = baselineOf(first);
    expect(mobileWatchUpdate(base, view("Hello"), true)).toBeNull();
    expect(mobileWatchUpdate(base, view("Hello world"), true)).toEqual({
      busy: true,
      older: false,
      order: ["t1"],
      turns: [],
      patches: [{ id: "t1", edits: [{ path: ["items", 0, "text"], from: 205, append: " world" }] }],
    });
    // Not incremental: the whole turn.
    expect(mobileWatchUpdate(base, view("Hello world"), false)?.turns).toHaveLength(1);
    // A shrunk text: a value edit, or the turn itself when that is no shorter.
    const shrunk = mobileWatchUpdate(base, view("Help"), true)!;
    const patch = JSON.stringify(shrunk.patches ?? shrunk.turns);
    expect(patch.includes('"value"') || (shrunk.turns as JsonValue[]).length === 1).toBe(true);
    expect(mobileWatchUpdate(base, view("Hello", { busy: false }), true)).toEqual({ busy: false, older: false, order: ["t1"], turns: [] });
  });
});

describe("command cache", () => {
  it("runs a command once per id, refuses other input and lets failures run again", async () => {
    const cache = new CommandCache({ limit: 2, forgetFailures: true });
    let runs = 0;
    const send = () => cache.run("c1", "[send,hi]", async () => ({ sessionId: "s", run: ++runs }));
    const [a, b] = await Promise.all([send(), send()]);
    expect(a).toEqual(b);
    expect(runs).toBe(1);
    await expect(cache.run("c1", "[send,other]", async () => 0)).rejects.toThrow(REUSED_COMMAND_ID);
    let fails = 0;
    const failing = () => cache.run("c2", "x", async () => Promise.reject(new Error(`failed ${++fails}`)));
    await expect(failing()).rejects.toThrow("failed 1");
    await expect(failing()).rejects.toThrow("failed 2");
    await cache.run("c3", "x", async () => 1);
    await cache.run("c4", "x", async () => 1);
    expect(cache.size).toBe(2);  // the oldest went
  });

  it("keeps a failed git action's failure and answers pending while it runs", async () => {
    const cache = new CommandCache({ limit: 100, forgetFailures: false });
    let runs = 0;
    const fail = () => cache.run("g1", "{}", async () => Promise.reject(new Error(`push failed ${++runs}`)));
    await expect(fail()).rejects.toThrow("push failed 1");
    await expect(fail()).rejects.toThrow("push failed 1");
    let finish: (v: unknown) => void = () => undefined;
    const slow = cache.run("g2", "{}", () => new Promise((r) => (finish = r)));
    expect(await within(slow, 5)).toBe(PENDING);
    const again = within(cache.run("g2", "{}", async () => "second run"), 1000);
    finish({ done: true });
    expect(await again).toEqual({ done: true });
  });
});

describe("conversation view", () => {
  it("reads the last 30 of 45 turns and pages older ones", () => {
    const s = sessionOf(45);
    const view = mobileConversationView("s1", s, { tail: 30 });
    expect(view.turns).toHaveLength(30);
    expect(view.turns[0].id).toBe("u15");
    const older = olderTurns(s, "u15", undefined);
    expect(older.turns.map((t) => t.id)).toEqual(["u12", "u13", "u14"]);
    expect(older.older).toBe(true);
    expect(olderTurns(s, "u2", 0).older).toBe(false);
    expect(() => olderTurns(s, "nope", 3)).toThrow("This part of the conversation is no longer available");
    expect(mobileConversationView("gone", null, { tail: 3 })).toMatchObject({ turns: [], messages: [], busy: false, queue: null, question: null, usageLimit: null });
  });

  it.each([
    [0, 3],
    [undefined, 3],
    ["7", 3],
    [500, 100],
    [-4, 1],
    [12, 12],
  ])("a page of %s holds %s", (asked, size) => expect(pageSize(asked)).toBe(size));

  it("marks a busy session's last turn live without a footer, and gives a finished turn a footer", () => {
    const busy = sessionOf(2, { busy: true });
    busy.blocks[3] = { ...busy.blocks[3], durationMs: undefined, streaming: true };
    const live = mobileConversationView("s1", busy, { tail: 3 }).turns[1];
    expect(live.items[1]).toMatchObject({ type: "header", live: true });
    expect(live.footer).toBeUndefined();
    const done = mobileConversationView("s1", sessionOf(2), { tail: 3 }).turns[1];
    expect(done).toMatchObject({ footer: true, completedAt: 1500, durationMs: 500, copyText: "answer 1" });
  });

  it("keeps 40 steps over the phases and writes done tasks struck through", () => {
    const blocks: TranscriptBlock[] = [];
    for (const p of [0, 1, 2]) {
      blocks.push(block({ id: `r${p}`, role: "reasoning", text: `Phase ${p}` }));
      for (let i = 0; i < 30; i++) blocks.push(block({ id: `t${p}-${i}`, role: "tool", text: "", tool: { title: `Read f${i}`, kind: "read" } }));
    }
    expect(workPhases(blocks, false).map((p) => (p as { steps: unknown[] }).steps.length)).toEqual([30, 10, 0]);

    const s = { ...newSession({ id: "s1", cwd: "/p" }), blocks: [
      block({ id: "u", role: "user", text: "todo" }),
      block({ id: "k", role: "tasks", taskList: { items: [{ text: "done", status: "completed" }, { text: "next", status: "pending" }] } as TranscriptBlock["taskList"] }),
    ] };
    const items = mobileConversationView("s1", s, { tail: 3 }).turns[0].items;
    expect(items.find((i) => (i as { id?: string }).id === "k")).toMatchObject({ type: "text", text: "- ~~done~~\n- next" });
  });
});

describe("paths from the phone", () => {
  it.each(["../x", "a/../../x", "/etc/passwd", "C:/x"])("%s is outside", (p) => expect(() => insideRelative(p)).toThrow("That is outside the project"));
  it.each([["-A", "-A"], ["a/./b/../c", "a/c"]])("%s stays inside as %s", (p, r) => expect(insideRelative(p)).toBe(r));
  it("takes an absolute path only under the project", () => {
    expect(phonePath("/work/p", "/work/p/src/a.ts")).toBe("src/a.ts");
    expect(phonePath("/work/p/", "/work/p")).toBe("");
    expect(() => phonePath("/work/p", "/work/pe/a.ts")).toThrow("That is outside the project");
  });
});

describe("the window bridge", () => {
  let bridge: FakeBridge;
  let sessions: Session[];
  let stop = () => {};
  let deps: BridgeDeps;
  const replies = () => bridge.commands("mobile_reply").map((c) => c.args as { id: string; response: { ok: boolean; result?: unknown; error?: string } });

  beforeEach(() => {
    bridge = new FakeBridge().install();
    sessions = [sessionOf(5)];
    bridge.handle("mobile_status", () => ({ enabled: false }));
    bridge.handle("mobile_reply", () => null);
    bridge.handle("mobile_push", () => null);
    bridge.handle("mobile_notifications_publish", () => null);
    deps = {
      sessions: () => sessions,
      loadSession: async (id) => sessions.find((s) => s.id === id) ?? null,
      addSession: (s) => sessions.push(s),
      updateSession: (id, change) => (sessions = sessions.map((s) => (s.id === id ? change(s) : s))),
      saveSession: async () => undefined,
      orvoSession: async () => null,
      subscribe: () => () => undefined,
    };
    stop = startMobileBridge(deps).stop;
  });
  afterEach(() => stop());

  it("publishes nothing while phone access is off", async () => {
    await flush();
    expect(bridge.commands("mobile_status").length).toBeGreaterThan(0);
    expect(bridge.commands("mobile_publish")).toEqual([]);
  });

  it("answers requests, de-duplicates commands and refuses unknown ones", async () => {
    const ask = (id: string, method: string, params: Record<string, unknown>, commandId = `dev:${id}`) =>
      bridge.emit("orvex-mobile-request", { id, commandId, method, params });
    ask("r1", "conversation.read", { conversationId: "s1" });
    ask("r2", "session.rename", { conversationId: "s1", title: "  Renamed " }, "dev:c1");
    ask("r3", "session.rename", { conversationId: "s1", title: "Other" }, "dev:c1");
    ask("r4", "session.rename", { conversationId: "orvo:o1", title: "x" });
    ask("r5", "session.frobnicate", {});
    ask("r6", "session.terminalKey", { conversationId: "s1", key: "tab" });
    ask("r7", "session.approve", { conversationId: "s1", decision: "allow", requestId: "1" });
    ask("r8", "conversation.attachment", { conversationId: "s1", size: "huge" });
    ask("r9", "project.files", { projectId: "nowhere" });
    ask("r10", "session.queueResume", { conversationId: "s1" });
    ask("r11", "session.queueDelete", { conversationId: "s1", messageId: "m1" });
    ask("r12", "session.keepQuestionOpen", { conversationId: "s1", requestId: "q1" });
    ask("r13", "session.delete", { conversationId: "orvo:o1" });
    ask("r14", "session.rename", { conversationId: "s1", title: "x".repeat(201) });
    await until(() => replies().length === 14);
    const by = Object.fromEntries(replies().map((r) => [r.id, r.response]));
    expect((by.r1.result as { turns: unknown[] }).turns).toHaveLength(5);
    expect(by.r2).toEqual({ ok: true, result: { sessionId: "s1" } });
    expect(sessions[0].title).toBe("Renamed");
    expect(by.r3).toEqual({ ok: false, error: REUSED_COMMAND_ID });
    expect(by.r4).toEqual({ ok: false, error: "A Orvo's conversation can't be renamed" });
    expect(by.r5).toEqual({ ok: false, error: "Unsupported mobile command" });
    expect(by.r6).toEqual({ ok: false, error: "Unknown key" });
    expect(by.r7).toEqual({ ok: false, error: "This approval was already answered" });
    expect(by.r8).toEqual({ ok: false, error: "Unknown preview size" });
    expect(by.r9).toEqual({ ok: false, error: "Project is no longer available" });
    expect(by.r10).toEqual({ ok: false, error: "The queue is already empty" });
    expect(by.r11).toEqual({ ok: false, error: "This message was already sent or removed" });
    expect(by.r12).toEqual({ ok: false, error: "This question was already answered" });
    expect(by.r13).toEqual({ ok: false, error: "This session can't be deleted from the phone" });
    expect(by.r14).toEqual({ ok: false, error: "Enter a title under 200 characters" });
  });

  it("sends no queued message ahead in an orvo's conversation, where the queue offers no steer", async () => {
    sessions = [{ ...sessions[0], busy: true, queuedMessages: [{ id: "m1", text: "next", attachments: [] }] } as Session];
    stop();
    stop = startMobileBridge({ ...deps, orvoSession: async () => "s1" }).stop;
    bridge.emit("orvex-mobile-request", { id: "o1", commandId: "dev:o1", method: "session.queueSteer", params: { conversationId: "orvo:o1", messageId: "m1" } });
    bridge.emit("orvex-mobile-request", { id: "o2", commandId: "dev:o2", method: "session.queueEdit", params: { conversationId: "orvo:o1", messageId: "m1", text: "other" } });
    await until(() => replies().length === 2);
    const by = Object.fromEntries(replies().map((r) => [r.id, r.response]));
    expect(by.o1).toEqual({ ok: false, error: "This message can't be sent now from the phone" });
    expect(by.o2).toEqual({ ok: false, error: "This message can't be edited" });
    expect(sessions[0].queuedMessages).toEqual([{ id: "m1", text: "next", attachments: [] }]);
    expect(queueSteerOffer(sessions[0], true)).toBeNull();
    expect(queueSteerOffer(sessions[0], false)).toBe("send-now");
  });

  it("answers a remote session's question only through a pane that shows it", async () => {
    const question = { requestId: "q1", title: "Pick", questions: [{ id: "0", prompt: "Which?", options: [{ id: "0", label: "A" }, { id: "1", label: "B" }] }] };
    sessions = [{ ...newSession({ id: "r1", cwd: "remote://env-1/home/me/app", harness: "codex" }), pendingQuestion: question } as unknown as Session];
    const answered: unknown[] = [];
    let shown = false;
    const restore = remoteSessionActions();
    setRemoteSessionActions({ ...restore, answer: (_s, requestId, reply) => (shown ? (answered.push([requestId, reply]), true) : false) });
    try {
      const ask = (id: string) => bridge.emit("orvex-mobile-request", { id, commandId: `dev:${id}`, method: "session.answerQuestion", params: { conversationId: "r1", requestId: "q1", reply: { kind: "text", text: "b" } } });
      ask("q-hidden");
      await until(() => replies().length === 1);
      expect(replies()[0].response).toEqual({ ok: false, error: "Open this session on the desktop to answer it" });
      expect(answered).toEqual([]);
      shown = true;
      ask("q-shown");
      await until(() => replies().length === 2);
      expect(replies()[1].response).toEqual({ ok: true, result: { sessionId: "r1" } });
      expect(answered).toHaveLength(1);
      expect((answered[0] as unknown[])[0]).toBe("q1");
    } finally {
      setRemoteSessionActions(restore);
    }
  });

  it("publishes every few seconds while phone access is on, and stops with the bridge", async () => {
    stop();
    vi.useFakeTimers();
    try {
      let enabled = true;
      bridge.handle("mobile_status", () => ({ enabled }));
      bridge.handle("mobile_publish", () => null);
      stop = startMobileBridge(deps).stop;
      await vi.advanceTimersByTimeAsync(0);
      expect(bridge.commands("mobile_publish")).toHaveLength(1);
      expect(bridge.commands("mobile_publish")[0].args.catalog).toMatchObject({ projects: [], orvos: [], sessions: [] });
      await vi.advanceTimersByTimeAsync(2_999);
      expect(bridge.commands("mobile_publish")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(bridge.commands("mobile_publish")).toHaveLength(2);
      enabled = false;
      await vi.advanceTimersByTimeAsync(6_000);
      expect(bridge.commands("mobile_publish")).toHaveLength(2);
      enabled = true;
      stop();
      await vi.advanceTimersByTimeAsync(6_000);
      expect(bridge.commands("mobile_publish")).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("publishes the notification list only while it runs, and applies the phone's edits only then", async () => {
    const published = () => bridge.commands("mobile_notifications_publish").map((c) => (c.args.items as { id: string }[]).map((i) => i.id));
    stop();
    localStorage.clear();
    const before = published().length;
    addNotificationCenterItem({ key: "s1:finished", kind: "finished", title: "One", body: "Done." });
    bridge.emit("orvex-mobile-notifications", { action: "clear" });
    await flush();
    expect(published().length).toBe(before);

    const running = startMobileBridge(deps);
    stop = running.stop;
    expect(published().slice(before)).toEqual([["s1:finished"]]);
    addNotificationCenterItem({ key: "s2:finished", kind: "finished", title: "Two", body: "Done." });
    expect(published().at(-1)).toEqual(["s2:finished", "s1:finished"]);
    bridge.emit("orvex-mobile-notifications", { action: "dismiss", ids: ["s1:finished"] });
    expect(published().at(-1)).toEqual(["s2:finished"]);

    // Another bridge's stop leaves this one's publisher running.
    startMobileBridge(deps).stop();
    const count = published().length;
    clearNotificationCenter();
    expect(published().length).toBe(count + 1);

    running.stop();
    addNotificationCenterItem({ key: "s3:finished", kind: "finished", title: "Three", body: "Done." });
    bridge.emit("orvex-mobile-notifications", { action: "clear" });
    await flush();
    expect(published().length).toBe(count + 1);
    expect(bridge.listenerCount("orvex-mobile-notifications")).toBe(0);
  });

  it("pushes a watch again when the core is busy and forgets it once the core says it is gone", async () => {
    stop();
    const listeners = new Set<() => void>();
    const changed = () => {
      sessions = sessions.map((s) => ({ ...s, blocks: [...s.blocks, { id: `n${s.blocks.length}`, role: "user", text: "more", startedAt: 99_000 }] }));
      for (const l of listeners) l();
    };
    stop = startMobileBridge({ ...deps, subscribe: (l) => (listeners.add(l), () => listeners.delete(l)) }).stop;
    const answers: string[] = ["busy"];
    bridge.handle("mobile_push", () => {
      const answer = answers.shift();
      if (answer) throw new Error(answer);
      return null;
    });
    const pushes = () => bridge.commands("mobile_push").length;
    bridge.emit("orvex-mobile-watch", { id: "w1", action: "start", conversationId: "s1", tail: 3 });
    // The busy answer brings one more round with the same update.
    await until(() => pushes() === 2);
    const [first, second] = bridge.commands("mobile_push").map((c) => c.args);
    expect(second).toEqual(first);
    await flush();
    expect(pushes()).toBe(2);

    answers.push("gone");
    changed();
    await until(() => pushes() === 3);
    changed();
    await new Promise((r) => setTimeout(r, 120));
    expect(pushes()).toBe(3);
  });

  it.each([
    [0, 1],
    [500, 5],
    [undefined, 3],
  ])("a watch with tail %s shows %s turns and pushes again only on change", async (tail, shown) => {
    bridge.emit("orvex-mobile-watch", { id: "w1", action: "start", conversationId: "s1", tail, incremental: true });
    await until(() => bridge.commands("mobile_push").length === 1);
    const update = bridge.commands("mobile_push")[0].args as { update: { turns: unknown[] } };
    expect(update.update.turns).toHaveLength(shown);
  });
});

describe("model choices", () => {
  it("ends a local Claude model's settings with the execution mode, not a remote one's", async () => {
    const { setHarnessAvailability, modelsFor } = await import("../../harness/modelRegistry");
    const { mobileModelChoices, CLAUDE_EXECUTION } = await import("./modelChoices");
    setHarnessAvailability({ claude: true });
    expect(modelsFor("claude").length).toBeGreaterThan(0);
    const local = mobileModelChoices("/work/p", null);
    const claude = local.models.filter((m) => m.harness === "claude");
    expect(claude.every((m) => m.settings.at(-1) === CLAUDE_EXECUTION)).toBe(true);
    expect(local.current.runtimeMode).toBe("supervised");
    expect(local.runtimeModes.map((m) => m.id)).toEqual(["supervised", "auto-accept-edits", "auto", "full-access"]);
    const remote = mobileModelChoices("remote://box/p", null).models.filter((m) => m.harness === "claude");
    expect(remote.some((m) => m.settings.includes(CLAUDE_EXECUTION))).toBe(false);
  });
});

describe("logo keys", () => {
  it("hash the path's UTF-16 units with FNV-1a and add the logo counter", () => {
    expect(logoKey("a", 3)).toBe(`${(0xe40c292c).toString(36)}.3`);
    expect(logoKey("", 0)).toBe(`${(2166136261).toString(36)}.0`);
  });
});

describe("pictures for the phone", () => {
  it("refuses what it cannot show before reading anything", async () => {
    const { attachmentPreview, logoPicture } = await import("./imagePreview");
    await expect(logoPicture(null)).rejects.toThrow("This project has no logo");
    await expect(logoPicture("/p/logo.bmp")).rejects.toThrow("This logo's format can't be shown");
    const s = { ...newSession({ id: "s1", cwd: "/p" }), blocks: [block({ id: "u", role: "user", text: "see", attachments: [{ id: "f", kind: "file", name: "a.txt" }, { id: "i", kind: "image" }, { id: "d", kind: "image", data: "%%" }] })] };
    const cases: [Record<string, unknown>, string][] = [
      [{ size: "huge" }, "Unknown preview size"],
      [{ messageId: "u", attachmentId: "gone" }, "This attachment is no longer available"],
      [{ messageId: "u", attachmentId: "f" }, "Only images can be previewed on the phone"],
      [{ messageId: "u", attachmentId: "i" }, "This attachment was not saved"],
      [{ messageId: "u", attachmentId: "d" }, "This attachment could not be read"],
    ];
    for (const [params, error] of cases) await expect(attachmentPreview(s, params)).rejects.toThrow(error);
    await expect(attachmentPreview(null, {})).rejects.toThrow("This conversation is no longer available");
  });
});
