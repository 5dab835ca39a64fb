// One-shot text runs from the page to the real agent tools: an isolated
// prompt, a helper prompt and a commit message go through the harness
// client's dispatch to claude, codex and opencode, each a private child that
// answers once and stops. The tools run offline against loopback model
// servers; without them the tests skip.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openProgram, programPids, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { fakeOpenCodeConfig, startFakeChatCompletions } from "../ui/scripts/lib/fakeChatCompletions.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const tool = (name) => (prefix ? join(prefix, "node_modules", ".bin", name) : "");
const missing = (name) => (!existsSync(tool(name) || "/nonexistent") ? `the real ${name} is not installed (scripts/install-agent-clis)` : false);
const skipClaude = missing("claude") || (!modelPort ? "no model port" : false);
const skipCodex = missing("codex");
const skipOpenCode = missing("opencode");

const COMMIT_REPLY = 'Here it is: {"subject":"Fix login bug.","body":["- a","- b"]}';
let session;
let fakeClaude;
let fakeCodex;
let fakeChat;

// Every fake model answers a commit prompt with prose around the JSON, any other prompt with a greeting.
const reply = (asked) => (asked.includes("Return a JSON object with keys: subject, body.") ? [COMMIT_REPLY] : ["Hello", " from", " the fake model."]);
// The texts of every message Claude Code sends: a text run is one question,
// but the tool may end its request with a message of its own reminders after
// the one holding the prompt.
const askedText = (q) => (q.messages ?? []).flatMap((m) => contentTexts(m.content)).join("\n");

function workFolder() {
  const root = join(process.env.ORVEX_E2E_HOME ?? "/tmp", "work");
  mkdirSync(root, { recursive: true });
  return mkdtempSync(join(root, "text-"));
}

function textRun(call) {
  return session.executeAsync(
    `const [call, done] = arguments;
     window.__ORVEX_HARNESS_AUTOMATION__.textRun(call).then(done, (e) => done({ error: String(e), events: [] }));`,
    [call],
  );
}

// The agent tools still running under the program.
function toolChildren() {
  const parent = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parent.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      /* gone already */
    }
  }
  const roots = new Set(programPids());
  const under = (pid) => {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (roots.has(p)) return true;
    return false;
  };
  return [...parent.keys()].filter((pid) => {
    if (!under(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("agent-clis");
    } catch {
      return false;
    }
  });
}

// Waits for the agent tools under the program to stop; a failure names the ones still running.
async function toolsStopped(what) {
  try {
    await waitFor(() => toolChildren().length === 0, { timeoutMs: 30000, what });
  } catch (error) {
    const running = toolChildren().map((pid) => {
      try {
        return `${pid}: ${readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").join(" ").trim()}`;
      } catch {
        return `${pid}: gone`;
      }
    });
    throw new Error(`${error.message}; still running: ${running.join("; ")}`);
  }
}

before(async () => {
  if (skipClaude && skipCodex && skipOpenCode) return;
  fakeClaude = await startFakeAnthropic((q) => ({ id: "msg_text_tools", deltas: reply(askedText(q)) }), {
    port: modelPort,
    toolless: (q) => ({ id: "msg_text", deltas: reply(askedText(q)) }),
  });
  fakeCodex = await startFakeResponses(({ input = [] }) => ({ deltas: reply(JSON.stringify(input)) }));
  fakeChat = await startFakeChatCompletions(({ messages = [] }) => ({ deltas: reply(JSON.stringify(messages.at(-1) ?? "")) }));
  mkdirSync(join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  writeFileSync(join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(fakeCodex.port));
  session = await openProgram(
    ["typeof window.__ORVEX_HARNESS_AUTOMATION__ === 'object'", "the page's harness entry for automation"],
    { scriptMs: 120000 },
  );
});

after(async () => {
  if (session) await session.close();
  for (const server of [fakeClaude, fakeCodex, fakeChat]) if (server) await server.close();
});

const tools = [
  ["claude", () => skipClaude, {}],
  ["codex", () => skipCodex, { model: "codex:gpt-5.5" }],
  ["opencode", () => skipOpenCode, { model: "opencode:fixture/fixture-model" }],
];

for (const [harness, skip, extra] of tools) {
  test(`${harness}: a text prompt, a helper prompt and a commit message come back from the real tool, which then stops`, { skip: skip() }, async () => {
    const cwd = workFolder();
    if (harness === "opencode") writeFileSync(join(cwd, "opencode.json"), fakeOpenCodeConfig(fakeChat.port));
    const text = await textRun({ harness, kind: "text", request: { cwd, text: "Say hello.", ...extra } });
    assert.equal(text.error, undefined, `text run failed: ${text.error}`);
    assert.equal(text.text, "Hello from the fake model.");
    assert.ok(text.events.some((e) => e.type === "message.delta"), `no streamed text in ${text.events.map((e) => e.type).join(", ")}`);

    const helper = await textRun({ harness, kind: "helper", request: { cwd, prompt: "Say hello.", timeoutMs: 60000, ...extra } });
    assert.equal(helper.error, undefined, `helper prompt failed: ${helper.error}`);
    assert.equal(helper.text, "Hello from the fake model.");
    // Claude's helper prompts reach the model with no tool offered.
    if (harness === "claude") assert.ok(fakeClaude.requests.some((q) => !q.tools?.length && askedText(q).includes("Say hello.")));

    const commit = await textRun({ harness, kind: "commit", request: { cwd, branch: "main", summary: "M app.ts", patch: "+fix", ...extra } });
    assert.equal(commit.error, undefined, `commit message failed: ${commit.error}`);
    assert.equal(commit.text, "Fix login bug\n\n- a\n- b");
    await toolsStopped("the text children to stop");
  });
}

test("opencode: the model catalogue comes from the real tool's verbose list, with its primary agents", { skip: skipOpenCode }, async () => {
  const ids = await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.catalog("opencode").then(done, (e) => done(["error: " + e]));`);
  assert.ok(ids.length >= 2 && ids.every((id) => /^opencode:[^/]+\/\S+$/.test(id)), ids.join(", "));
});

test("claude: the model catalogue comes from the real tool's list, its default first, and the probe child stops", { skip: skipClaude }, async () => {
  const ids = await session.executeAsync(`const done = arguments[0]; window.__ORVEX_HARNESS_AUTOMATION__.catalog("claude").then(done, (e) => done(["error: " + e]));`);
  assert.ok(ids.length >= 2 && ids.every((id) => /^claude:[a-z]+-\d/.test(id)), ids.join(", "));
  // The tool's list starts with what "default" resolves to, not the built-in first entry.
  assert.notEqual(ids[0], "claude:sonnet-5");
  await toolsStopped("the probe child to stop");
});
