import { describe, expect, it } from "vitest";
import type { ModelRecord } from "../harness/modelRegistry";
import type { TranscriptBlock } from "../transcript/reducer";
import { createAsideBridge, LOOP_WARNING, NOT_STARTED, type AsideSession, type AsideStart } from "./bridge";
import { asideTitle, classifyAsideChat, parseAsideChatRequest, parseAsideModelName, UNSUPPORTED_LAST_MESSAGE } from "./chat";
import { accountSlug, asideProviders } from "./providers";
import { parsePort, readAsideStatus, statusLine } from "./settingsState";

const user = (content: unknown) => ({ role: "user", content });
const chat = (messages: unknown[], extra: Record<string, unknown> = {}) => parseAsideChatRequest({ model: "claude/opus", messages, ...extra });

describe("relayed chats", () => {
  it("refuses bodies that are no chat", () => {
    const cases: [unknown, string][] = [
      [[1], "Expected a JSON object"],
      [{ messages: [user("x")] }, "Missing model"],
      [{ model: "m", messages: [] }, "Missing messages"],
      [{ model: "m", messages: Array(5001).fill(user("x")) }, "The chat is too long"],
      [{ model: "m", messages: [{ role: "robot", content: "x" }] }, "Unknown message role"],
    ];
    for (const [body, text] of cases) expect(() => parseAsideChatRequest(body), text).toThrow(text);
  });

  it("tells the kinds of chat apart", () => {
    expect(classifyAsideChat(chat([user("please summarise <b>this</b> page about cats and dogs today")], { max_tokens: 200 }), null)).toEqual({ kind: "title", title: "Please summarise this page about cats" });
    expect(classifyAsideChat(chat([user("hi")], { max_tokens: 200, tools: [{}] }), null).kind).toBe("turn");
    expect(classifyAsideChat(chat([user("You are now acting as the memory extraction subagent ...")]), null).kind).toBe("memory");
    expect(classifyAsideChat(chat([user("x")]), "aside:aux:memory-dream").kind).toBe("dream");
    expect(classifyAsideChat(chat([user("x"), { role: "assistant", content: "y" }]), null)).toEqual({ kind: "unsupported", message: UNSUPPORTED_LAST_MESSAGE });
    expect(classifyAsideChat(chat([user("   ")]), null)).toEqual({ kind: "unsupported", message: "Type a message for Orvex to answer." });
    expect(asideTitle("<tag> ... ")).toBe("New chat");
  });

  it("builds the turn's prompt, page and history", () => {
    const turn = classifyAsideChat(
      chat([
        user("<system_message>You're being opened as a sidepanel. Page: example.org</system_message>"),
        user("first question"),
        { role: "assistant", content: [{ type: "text", text: "first answer" }] },
        user([{ type: "text", text: "second" }, { type: "image_url", image_url: {} }]),
      ]),
      null,
    );
    expect(turn).toMatchObject({
      kind: "turn",
      prompt: "second\n\n<aside_page>\nYou're being opened as a sidepanel. Page: example.org\n</aside_page>",
      history: "User: first question\n\nAssistant: first answer",
      earlierUserTexts: ["first question"],
      allUserTexts: ["first question", "second"],
      imagesDropped: true,
      fromPanel: true,
    });
  });

  it("reads model names", () => {
    const harnesses = ["claude", "command-code"];
    expect(parseAsideModelName("claude@work_1/claude:opus", harnesses)).toEqual({ harness: "claude", accountId: "work_1", modelId: "claude:opus" });
    expect(parseAsideModelName("command-code/a/b", harnesses)).toEqual({ harness: "command-code", modelId: "a/b" });
    for (const bad of ["codex/x", "claude/", "claude@/x", "claude@bad!/x", "claude"]) expect(parseAsideModelName(bad, harnesses), bad).toBeNull();
  });
});

const model = (id: string, extra: Partial<ModelRecord> = {}): ModelRecord => ({ id, harness: "claude", name: id.toUpperCase(), ...extra });

describe("the models offered", () => {
  const effort = { id: "effort", label: "Effort", kind: "select" as const, value: "high", options: ["low", "high", "max"].map((v) => ({ value: v, label: v })) };
  const models = [model("claude:opus", { settings: [effort], contextWindow: 1_000_000 }), model("claude:old", { locked: { reason: "x" } })];

  it("gives one provider per account, slugs made unique", () => {
    const providers = asideProviders(["claude"], {
      models: () => models,
      accounts: () => [
        { id: "default", label: "Default account" },
        { id: "w1", label: "Work" },
        { id: "w2", label: "work!" },
        { id: "w3", label: "Wörk" },
      ],
    });
    expect(Object.keys(providers)).toEqual([
      "orvex-claude-interactive-default-account",
      "orvex-claude-interactive-work",
      "orvex-claude-interactive-work-2",
      "orvex-claude-interactive-wo-rk",
    ]);
    const entry = providers["orvex-claude-interactive-work"];
    expect(entry.name).toBe("Orvex · Claude (Interactive) · Work");
    expect(entry.models.map((m) => m.id)).toEqual(["claude@w1/claude:opus"]);
    expect(entry.models[0]).toMatchObject({
      reasoning: true,
      thinkingLevelMap: { off: null, minimal: null, low: "low", medium: null, high: "high", xhigh: null, max: "max" },
      contextWindow: 1_000_000,
      maxTokens: 32000,
      compat: { supportsReasoningEffort: true, supportsDeveloperRole: false, sendSessionAffinityHeaders: true },
    });
  });

  it("offers one provider for one account, nothing for harnesses missing or without models", () => {
    const providers = asideProviders(["claude", "command-code"], { models: (h) => (h === "claude" ? models : []), accounts: () => [{ id: "default", label: "Default" }] });
    expect(Object.keys(providers)).toEqual(["orvex-claude-interactive"]);
    expect(providers["orvex-claude-interactive"].models[0].id).toBe("claude/claude:opus");
    expect(accountSlug("!!!", "orvex-claude-interactive", 3)).toBe("3");
  });
});

describe("the settings section's rules", () => {
  it("reads ports and status records", () => {
    expect([parsePort("80"), parsePort("04518"), parsePort(" 65535 "), parsePort("65536"), parsePort("4518a")]).toEqual([null, 4518, 65535, null, null]);
    expect(() => readAsideStatus(null)).toThrow("Aside link status is missing");
    expect(() => readAsideStatus({ enabled: true, port: 1.5 })).toThrow("Aside link status has no valid port");
    const s = { enabled: true, port: 4518, listening: true, status: "", attached: false, projectPath: "/x" };
    expect(statusLine(s)).toEqual({ tone: "warning", text: "Listening, but no Orvex window is open to answer." });
    expect(statusLine({ ...s, listening: false })).toEqual({ tone: "warning", text: "Not listening. Try another port." });
  });
});

// The bridge over an in-memory session list that a test moves along, with
// the link's pushes recorded.
function harness() {
  const pushes: { id: string; data: string }[] = [];
  const finished: string[] = [];
  const sessions: AsideSession[] = [];
  const started: AsideStart[] = [];
  const sent: { sessionId: string; text: string; appRequestId: string }[] = [];
  const stopped: string[] = [];
  let now = 0;
  const bridge = createAsideBridge(
    {
      start: async (s) => {
        started.push(s);
        sessions.push({ id: s.sessionId, cwd: "/aside", busy: false, blocks: [{ id: "u", role: "user", text: s.text, appRequestId: s.appRequestId }] });
      },
      send: async (sessionId, text, appRequestId) => {
        sent.push({ sessionId, text, appRequestId });
        const s = sessions.find((x) => x.id === sessionId)!;
        (s.blocks as TranscriptBlock[]).push({ id: `u-${appRequestId}`, role: "user", text, appRequestId });
      },
      stop: (id) => stopped.push(id),
      findModel: async (_h, id) => (id === "claude:opus" ? model(id) : undefined),
      sessions: () => sessions,
    },
    { push: async (id, data) => void pushes.push({ id, data }), finish: async (id) => void finished.push(id) },
    () => now,
  );
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return { bridge, pushes, finished, sessions, started, sent, stopped, settle, tick: (ms: number) => (now += ms) };
}

const deltas = (pushes: { data: string }[]) => pushes.map((p) => JSON.parse(p.data).choices[0]);

describe("the bridge", () => {
  it("streams a turn's text and tool progress, then ends the chat", async () => {
    const h = harness();
    await h.bridge.request({ id: "r1", stream: true, session: null, body: { model: "claude/claude:opus", stream: true, messages: [user("fix it")] } });
    expect(h.started[0]).toMatchObject({ harness: "claude", modelId: "claude:opus", modelSettings: { claudeExecution: "interactive" }, text: "fix it", appRequestId: "aside:r1" });
    const s = h.sessions[0];
    s.busy = true;
    const blocks = s.blocks as TranscriptBlock[];
    blocks.push({ id: "t", role: "tool", text: "", tool: { kind: "read", title: "Read", preview: { path: "/aside/a.txt" } as never } });
    blocks.push({ id: "a", role: "assistant", text: "Done" });
    h.bridge.update();
    blocks[2] = { ...blocks[2], text: "Done." };
    s.busy = false;
    h.bridge.update();
    await h.settle();
    const d = deltas(h.pushes);
    expect(d[0].delta).toEqual({ role: "assistant", content: "" });
    expect(d[1].delta.reasoning_content).toMatch(/^\n• Read/);
    expect(d[2].delta).toEqual({ content: "Done" });
    expect(d[3].delta).toEqual({ content: "." });
    expect(d[4]).toMatchObject({ delta: {}, finish_reason: "stop" });
    expect(h.finished).toEqual(["r1"]);
    expect(h.bridge.pendingCount()).toBe(0);
  });

  it("answers fixed texts, refuses loops and gives up on turns that never start", async () => {
    const h = harness();
    await h.bridge.request({ id: "t", stream: false, session: null, body: { model: "claude/claude:opus", max_tokens: 100, messages: [user("hello there")] } });
    expect(JSON.parse(h.pushes[0].data)).toMatchObject({ object: "chat.completion", choices: [{ message: { role: "assistant", content: "Hello there" } }], usage: { total_tokens: 0 } });
    await h.bridge.request({ id: "m", stream: false, session: null, body: { model: "codex/x", messages: [user("q")] } });
    expect(JSON.parse(h.pushes[1].data).choices[0].message.content).toBe("⚠ This model is no longer in Orvex. Use “Add models to Aside” again.");

    await h.bridge.request({ id: "a", stream: false, session: null, body: { model: "claude/claude:opus", messages: [user("one")] } });
    await h.bridge.request({ id: "b", stream: false, session: null, body: { model: "claude/claude:opus", messages: [user("loop")] } });
    expect(JSON.parse(h.pushes[2].data).choices[0].message.content).toBe(LOOP_WARNING);
    expect(h.started).toHaveLength(1);
    h.tick(89_000);
    h.bridge.watch();
    expect(h.bridge.pendingCount()).toBe(1);
    h.tick(2_000);
    h.bridge.watch();
    await h.settle();
    expect(JSON.parse(h.pushes[3].data).choices[0].message.content).toBe(NOT_STARTED);
  });

  it("sends the next message of a chat to the session of its first; another affinity starts anew", async () => {
    localStorage.clear();
    const h = harness();
    const body = (messages: unknown[]) => ({ model: "claude/claude:opus", messages });
    await h.bridge.request({ id: "one", stream: false, session: "aside:c1", body: body([user("first")]) });
    const s = h.sessions[0];
    s.busy = true;
    h.bridge.update();
    (s.blocks as TranscriptBlock[]).push({ id: "a1", role: "assistant", text: "answer one" });
    s.busy = false;
    h.bridge.update();
    await h.settle();
    await h.bridge.request({ id: "two", stream: false, session: "aside:c1", body: body([user("first"), { role: "assistant", content: "answer one" }, user("second")]) });
    expect(h.sent).toEqual([{ sessionId: s.id, text: "second", appRequestId: "aside:two" }]);
    expect(h.started).toHaveLength(1);
    await h.bridge.request({ id: "three", stream: false, session: "aside:c2", body: body([user("first"), { role: "assistant", content: "answer one" }, user("second")]) });
    expect(h.started).toHaveLength(2);
    expect(h.started[1].text).toBe("Earlier in this Aside chat:\n\n<aside_history>\nUser: first\n\nAssistant: answer one\n</aside_history>\n\nsecond");
  });

  it("stops the session's turn when the panel goes away", async () => {
    const h = harness();
    await h.bridge.request({ id: "c", stream: true, session: null, body: { model: "claude/claude:opus", messages: [user("go")] } });
    h.bridge.cancel("c");
    expect(h.stopped).toEqual([h.started[0].sessionId]);
    expect(h.bridge.pendingCount()).toBe(0);
  });
});
