// Chat turns from the page of the real program to the real agent tools: the
// page's adapters spawn the tool through the core, write the prompt through
// the harness channels and turn the tool's output into transcript blocks.
// The tools are the ones scripts/install-agent-clis puts under
// ORVEX_AGENT_CLI_PREFIX; they run offline against a loopback model server
// (e2e/run points them at ORVEX_E2E_MODEL_PORT). Without them the tests skip.
// The turns go the way a chat's turns go (route "client"): through
// dispatchTurn, which brackets each with the core's turn authorisation.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openProgram, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { fakeOpenCodeConfig, startFakeChatCompletions } from "../ui/scripts/lib/fakeChatCompletions.mjs";
import { codexAnswerFor, openCodeAnswerFor } from "../ui/scripts/lib/markerAnswers.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const tool = (name) => (prefix ? join(prefix, "node_modules", ".bin", name) : "");
const missing = (name) => (!existsSync(tool(name) || "/nonexistent") ? `the real ${name} is not installed (scripts/install-agent-clis)` : false);
const skip = missing("claude") || (!modelPort ? "no model port" : false);
const skipCodex = missing("codex");
const skipOpenCode = missing("opencode");

let session;
let orvexExe = "orvex";  // the program's path, as app_cli_path gives it to agents
let fake;
let fakeCodex;
let fakeChat;

// The fake model: a tool call when asked to run something, a short answer
// otherwise; the answer after a tool result names the result it saw.
function answerFor({ messages = [] }) {
  const first = contentTexts(messages[0]?.content).join("\n");
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  if (first.includes("Run the job in the background")) {
    if (last.includes("<task-notification>")) return { id: "msg_e2e_bg_done", deltas: ["The background job finished."] };
    if (last.includes("<tool_result>")) return { id: "msg_e2e_bg_started", deltas: ["Started the job."] };
    return { id: "msg_e2e_bg", tool: { id: "toolu_e2e_bg", name: "Bash", input: { command: "sleep 1; echo job-done", description: "Wait a second", run_in_background: true } } };
  }
  if (first.includes("Ask Orvex for its models")) {
    if (!last.includes("<tool_result>")) {
      const command = `${orvexExe} app models.list --request-id e2e-models`;
      return { id: "msg_e2e_app", tool: { id: "toolu_e2e_app", name: "Bash", input: { command, description: "Ask Orvex" } } };
    }
    const result = (messages.at(-1)?.content ?? []).find((c) => c.type === "tool_result");
    const text = typeof result?.content === "string" ? result.content : (result?.content ?? []).map((c) => c.text ?? "").join("");
    // The client prints one line; the tool may append notes of its own after it.
    return { id: "msg_e2e_app_done", deltas: [`Orvex said: ${text.trim().split("\n")[0]}`] };
  }
  if (first.includes("Ask me which colour")) {
    if (!last.includes("<tool_result>")) {
      const questions = [{ question: "Which colour?", header: "Colour", options: [{ label: "Red", description: "warm" }, { label: "Blue", description: "cool" }], multiSelect: false }];
      return { id: "msg_e2e_ask", tool: { id: "toolu_e2e_ask", name: "AskUserQuestion", input: { questions } } };
    }
    // Echo what the tool handed back, so the test sees the answer arrived.
    const result = (messages.at(-1)?.content ?? []).find((c) => c.type === "tool_result");
    const text = typeof result?.content === "string" ? result.content : (result?.content ?? []).map((c) => c.text ?? "").join("");
    return { id: "msg_e2e_told", deltas: [`Told: ${text}`] };
  }
  // A prompt sent right after an interrupt may reach the model in one message
  // with the interrupted call's result, so the prompt's own words win.
  if (last.includes("Say hello")) return { id: "msg_e2e_hello", deltas: ["Hello", " from", " the fake model."] };
  if (last.includes("Delete the build")) return { id: "msg_e2e_rm", tool: { id: "toolu_e2e_rm", name: "Bash", input: { command: "rm -rf build-output", description: "Delete the build" } } };
  if (last.includes("<tool_result>")) return { id: "msg_e2e_done", deltas: ["The command", " ran."] };
  if (last.includes("Run the check")) return { id: "msg_e2e_tool", tool: { id: "toolu_e2e_1", name: "Bash", input: { command: "touch e2e-marker && echo e2e-check-ok", description: "Leave a marker" } } };
  return { id: "msg_e2e_hello", deltas: ["Hello", " from", " the fake model."] };
}

function workFolder() {
  const root = join(process.env.ORVEX_E2E_HOME ?? "/tmp", "work");
  mkdirSync(root, { recursive: true });
  return mkdtempSync(join(root, "chat-"));
}

// Runs one turn in the page and returns {events, blocks, error?}.
function runTurn(turn) {
  return session.executeAsync(
    `const [turn, done] = arguments;
     window.__ORVEX_HARNESS_AUTOMATION__.runTurn(turn).then(done, (e) => done({ error: String(e), events: [], blocks: [] }));`,
    [{ route: "client", ...turn }],
  );
}

before(async () => {
  if (skip && skipCodex && skipOpenCode) return;
  fake = await startFakeAnthropic(answerFor, { port: modelPort });
  // Codex reads its provider from the config.toml in the program's home.
  fakeCodex = await startFakeResponses(codexAnswerFor);
  fakeChat = await startFakeChatCompletions(openCodeAnswerFor);
  mkdirSync(join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  writeFileSync(join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(fakeCodex.port));
  session = await openProgram(
    ["typeof window.__ORVEX_HARNESS_AUTOMATION__ === 'object'", "the page's harness entry for automation"],
    { scriptMs: 90000 },
  );
});

after(async () => {
  if (session) await session.close();
  if (fake) await fake.close();
  if (fakeCodex) await fakeCodex.close();
  if (fakeChat) await fakeChat.close();
});

test("a Claude Code turn from the page comes back from the real claude as transcript blocks", { skip }, async () => {
  const cwd = workFolder();
  const r = await runTurn({ harness: "claude", sessionId: "e2e-claude-hello", cwd, text: "Say hello.", model: "claude:sonnet-4.6" });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const blocks = r.blocks.map((b) => [b.role, b.text]);
  assert.deepEqual(blocks, [["user", "Say hello."], ["assistant", "Hello from the fake model."]]);
  const types = r.events.map((e) => e.type);
  for (const t of ["session.providerBound", "session.started", "turn.forkPoint", "context", "usage", "turn.metrics"]) {
    assert.ok(types.includes(t), `no ${t} in ${types.join(", ")}`);
  }
  // The tool really asked the model, with the prompt the page wrote.
  assert.ok(fake.requests.some((q) => contentTexts(q.messages?.at(-1)?.content).join("").includes("Say hello.")));
  assert.equal(r.blocks[0].turnUsage?.output, 7);
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", "e2e-claude-hello").then(() => done(true));`);
});

test("an app-access turn's agent runs the app client, whose request reaches the page and gets the page's control_reply", { skip }, async () => {
  orvexExe = await session.executeAsync(`const done = arguments[0]; window.__ORVEX__.invoke("app_cli_path").then(done, (e) => done("error: " + e));`);
  assert.ok(existsSync(orvexExe), `app_cli_path gave ${orvexExe}`);
  await session.executeAsync(`const done = arguments[0];
    window.__e2eControl = [];
    window.__ORVEX__.listen("orvex-control-request", (p) => {
      window.__e2eControl.push(p);
      window.__ORVEX__.invoke("control_reply", { id: p.id, response: { result: { models: ["fixture-model"] }, ok: true } });
    });
    done(true);`);
  const cwd = workFolder();
  const id = "e2e-claude-app";
  const r = await runTurn({ harness: "claude", sessionId: id, cwd, text: "Ask Orvex for its models.", model: "claude:sonnet-4.6", approve: "allow", appAccess: true });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const requests = await session.executeAsync("arguments[0](window.__e2eControl);");
  assert.equal(requests.length, 1, JSON.stringify(requests));
  assert.deepEqual(
    { namespace: requests[0].namespace, sessionId: requests[0].sessionId, action: requests[0].action, requestId: requests[0].requestId, input: requests[0].input },
    { namespace: "app", sessionId: id, action: "models.list", requestId: "e2e-models", input: {} },
  );
  assert.equal(r.blocks.at(-1).text, 'Orvex said: {"ok":true,"result":{"models":["fixture-model"]}}');
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", "${id}").then(() => done(true));`);
});

test("a supervised Claude Code turn asks before running a command, and runs it once allowed", { skip }, async () => {
  const cwd = workFolder();
  const r = await runTurn({ harness: "claude", sessionId: "e2e-claude-tool", cwd, text: "Run the check.", model: "claude:sonnet-4.6", approve: "allow" });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const asked = r.events.find((e) => e.type === "approval.requested");
  assert.ok(asked, "no approval was asked");
  assert.equal(asked.title, "Bash: touch e2e-marker && echo e2e-check-ok");
  assert.equal(asked.kind, "execute");
  const tool = r.blocks.find((b) => b.tool?.callId === "toolu_e2e_1");
  assert.ok(tool, `no tool block in ${JSON.stringify(r.blocks)}`);
  assert.equal(tool.tool.status, "completed");
  assert.match(tool.tool.detail ?? "", /e2e-check-ok/);
  assert.equal(r.blocks.at(-1).text, "The command ran.");
  assert.ok(existsSync(join(cwd, "e2e-marker")), "the command did not run in the chat's folder");
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", "e2e-claude-tool").then(() => done(true));`);
});

test("a Claude Code turn that starts background work stays open until it ends; the tool's own round after it is an external turn", { skip }, async () => {
  const cwd = workFolder();
  const id = "e2e-claude-background";
  const r = await runTurn({ harness: "claude", sessionId: id, cwd, text: "Run the job in the background.", model: "claude:sonnet-4.6", approve: "allow" });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  // The turn ended only after the command did.
  const types = r.events.map((e) => e.type);
  assert.ok(r.events.some((e) => e.type === "background.updated" && e.tasks.length === 1), types.join(", "));
  assert.ok(r.events.some((e) => e.type === "background.updated" && e.tasks.length === 0), types.join(", "));
  const all = await waitFor(
    async () => {
      const t = await session.execute(`return window.__ORVEX_HARNESS_AUTOMATION__.transcript(arguments[0])`, [id]);
      return t.events.some((e) => e.type === "externalTurn.finished") ? t : undefined;
    },
    { timeoutMs: 30000, what: "the tool's own round" },
  );
  const texts = all.blocks.map((b) => [b.role, b.text, b.externalTurnId ? "external" : ""]);
  assert.deepEqual(texts.filter(([role]) => role === "assistant"), [
    ["assistant", "Started the job.", ""],
    ["assistant", "The background job finished.", "external"],
  ]);
  assert.ok(texts.some(([role, text, ext]) => role === "system" && /Wait a second/.test(text) && ext === "external"), JSON.stringify(texts));
  const row = all.blocks.find((b) => b.tool?.background);
  assert.equal(row?.tool.status, "completed");
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", "${id}").then(() => done(true));`);
});

test("a Codex turn from the page comes back from the real codex app-server as transcript blocks", { skip: skipCodex }, async () => {
  const cwd = workFolder();
  const id = "e2e-codex-hello";
  const r = await runTurn({ harness: "codex", sessionId: id, cwd, text: "Say hello." });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  // Codex also warns that it knows nothing of the fake model; that shows as a notice.
  const said = r.blocks.filter((b) => b.role !== "system").map((b) => [b.role, b.text]);
  assert.deepEqual(said, [["user", "Say hello."], ["assistant", "Hello from the fake Codex model."]]);
  const types = r.events.map((e) => e.type);
  for (const t of ["session.providerBound", "turn.started", "usage", "context"]) assert.ok(types.includes(t), `no ${t} in ${types.join(", ")}`);
  // Each character once, though both the deltas and the finished item carry it.
  assert.equal(r.events.filter((e) => e.type === "message.delta").map((e) => e.text).join(""), "Hello from the fake Codex model.");
  assert.ok(fakeCodex.requests.some((q) => JSON.stringify(q.input ?? "").includes("Say hello.")));
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("codex", "${id}").then(() => done(true));`);
});

test("an OpenCode turn from the page comes back from the real opencode serve as transcript blocks", { skip: skipOpenCode }, async () => {
  const cwd = workFolder();
  // OpenCode reads its provider from the project's opencode.json.
  writeFileSync(join(cwd, "opencode.json"), fakeOpenCodeConfig(fakeChat.port));
  const id = "e2e-opencode-hello";
  const r = await runTurn({ harness: "opencode", sessionId: id, cwd, text: "Say hello.", model: "opencode:fixture/fixture-model" });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const said = r.blocks.filter((b) => b.role !== "system").map((b) => [b.role, b.text]);
  assert.deepEqual(said, [["user", "Say hello."], ["assistant", "Hello from the fake OpenCode model."]]);
  const types = r.events.map((e) => e.type);
  for (const t of ["session.providerBound", "turn.started", "turn.metrics"]) assert.ok(types.includes(t), `no ${t} in ${types.join(", ")}`);
  assert.ok(fakeChat.requests.some((q) => JSON.stringify(q.messages ?? "").includes("Say hello.")));
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("opencode", "${id}").then(() => done(true));`);
});

test("each installed tool reports its version through harness_exec", { skip: skip && skipCodex && skipOpenCode }, async () => {
  for (const provider of ["claude", "codex", "opencode"].filter((p) => !missing(p))) {
    const r = await session.executeAsync(`const [p, done] = arguments; window.__ORVEX_HARNESS_AUTOMATION__.checkVersion(p).then(done, (e) => done({ error: String(e) }));`, [provider]);
    assert.equal(r.error, undefined, `${provider}: ${r.error}`);
    assert.match(r.version, /\d+\.\d+\.\d+/, provider);
    assert.equal(r.path, tool(provider));
  }
});

test("cancelling a Claude Code turn at its approval denies it and interrupts the real claude, which then takes the next turn", { skip }, async () => {
  const cwd = workFolder();
  const id = "e2e-claude-cancel";
  const cancelled = await runTurn({ harness: "claude", sessionId: id, cwd, text: "Delete the build output.", model: "claude:sonnet-4.6", approve: "cancel" });
  assert.equal(cancelled.error, undefined, `a cancelled turn resolves quietly: ${cancelled.error}`);
  const asked = cancelled.events.find((e) => e.type === "approval.requested");
  assert.ok(asked, "no approval was asked");
  assert.ok(cancelled.events.some((e) => e.type === "approval.resolved" && e.requestId === asked.requestId && e.decision === "deny"));
  const next = await runTurn({ harness: "claude", sessionId: id, cwd, text: "Say hello.", model: "claude:sonnet-4.6" });
  assert.equal(next.error, undefined, `turn failed: ${next.error}`);
  // The same process answered: no second start.
  assert.equal(next.events.filter((e) => e.type === "session.started").length, 0);
  assert.equal(next.blocks.at(-1).text, "Hello from the fake model.");
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", "${id}").then(() => done(true));`);
});

test("a question Claude Code asks is shown, and the chosen answer reaches the real claude's tool", { skip }, async () => {
  const cwd = workFolder();
  const id = "e2e-claude-question";
  const r = await runTurn({ harness: "claude", sessionId: id, cwd, text: "Ask me which colour I like.", model: "claude:sonnet-4.6", answerFirstOptions: true });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const asked = r.events.find((e) => e.type === "question.asked");
  assert.ok(asked, "no question was shown");
  assert.equal(asked.title, "Colour");
  assert.deepEqual(asked.questions[0].options.map((o) => o.label), ["Red", "Blue"]);
  assert.ok(r.events.some((e) => e.type === "question.resolved" && e.decision === "answered"));
  const told = r.blocks.at(-1).text;
  assert.match(told, /^Told: /);
  assert.match(told, /Which colour\?/);
  assert.match(told, /Red/);
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("claude", "${id}").then(() => done(true));`);
});

test("a supervised Codex turn asks before running a command, and the real codex runs it once allowed", { skip: skipCodex }, async () => {
  const cwd = workFolder();
  const id = "e2e-codex-approval";
  const r = await runTurn({ harness: "codex", sessionId: id, cwd, text: "Make the marker.", approve: "allow" });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const asked = r.events.find((e) => e.type === "approval.requested");
  assert.ok(asked, `no approval was asked: ${r.events.map((e) => e.type).join(", ")}`);
  assert.equal(asked.kind, "execute");
  assert.match(asked.title, /touch codex-marker/);
  assert.ok(existsSync(join(cwd, "codex-marker")), "the command did not run in the chat's folder");
  assert.equal(r.blocks.at(-1).text, "The command ran.");
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("codex", "${id}").then(() => done(true));`);
});

test("a supervised OpenCode turn asks before the real opencode runs a command, and runs it once allowed", { skip: skipOpenCode }, async () => {
  const cwd = workFolder();
  writeFileSync(join(cwd, "opencode.json"), fakeOpenCodeConfig(fakeChat.port));
  const id = "e2e-opencode-approval";
  const r = await runTurn({ harness: "opencode", sessionId: id, cwd, text: "Make the marker.", model: "opencode:fixture/fixture-model", approve: "allow" });
  assert.equal(r.error, undefined, `turn failed: ${r.error}`);
  const asked = r.events.find((e) => e.type === "approval.requested");
  assert.ok(asked, `no approval was asked: ${r.events.map((e) => e.type).join(", ")}`);
  assert.ok(existsSync(join(cwd, "opencode-marker")), "the command did not run in the chat's folder");
  assert.equal(r.blocks.at(-1).text, "The command ran.");
  await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.stop("opencode", "${id}").then(() => done(true));`);
});
