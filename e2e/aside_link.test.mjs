// The aside link in the real program: switched on in Settings, called by
// curl and by a plain HTTP client as the Aside side panel would, answered by
// the window with a real Claude Code session of the aside project (offline,
// against the loopback model server), and its models written into the side
// panel's account files.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { E2E_WORK, closeForgetting, sql, invokeIn, openProgram, pressX11Keys, shot, waitFor, PAGE_LOADED } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const home = process.env.ORVEX_E2E_HOME;
const claude = prefix ? path.join(prefix, "node_modules", ".bin", "claude") : "";
const noClaude = !claude || !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort || !home ? "no model port" : false;

const dataDir = path.join(E2E_WORK, "data", "com.orvex.desktop");
const settingsFile = path.join(dataDir, "aside-link.json");
const asideDir = path.join(home ?? "/nonexistent", ".aside");
const FOREIGN = { theirs: { name: "Their models", models: [{ id: "x" }] } };

let session;
let fake;
let port;
let configBefore;
const asked = [];

function answerFor({ messages = [] }) {
  const last = contentTexts(messages.at(-1)?.content).join("\n");
  asked.push(last);
  if (last.includes("second aside message")) return { id: "msg_aside_2", deltas: ["Still", " here."] };
  return { id: "msg_aside_1", deltas: ["Hello", " from", " Aside's Orvex."] };
}

const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, "127.0.0.1", () => {
      const { port: p } = server.address();
      server.close(() => resolve(p));
    });
  });

const key = () => JSON.parse(fs.readFileSync(settingsFile, "utf8")).key;

function curl(args) {
  const out = execFileSync("curl", ["-s", "-w", "\n%{http_code}", ...args], { encoding: "utf8" });
  const at = out.lastIndexOf("\n");
  return { status: Number(out.slice(at + 1)), body: out.slice(0, at) };
}
const url = (p) => `http://127.0.0.1:${port}${p}`;
const bearer = () => ["-H", `Authorization: Bearer ${key()}`];

// A streamed chat as the side panel sends it; the parts as they came.
async function streamChat(model, text, affinity) {
  const response = await fetch(url("/v1/chat/completions"), {
    method: "POST",
    headers: { Authorization: `Bearer ${key()}`, "content-type": "application/json", "x-session-affinity": affinity },
    body: JSON.stringify({ model, stream: true, tools: [{ type: "function", function: { name: "repl" } }], messages: text.map((t) => ({ role: t.role ?? "user", content: t.content ?? t })) }),
  });
  assert.equal(response.status, 200);
  assert.equal(response.headers.get("content-type"), "text/event-stream");
  const raw = await response.text();
  return raw
    .split("\n\n")
    .filter((e) => e.startsWith("data: "))
    .map((e) => e.slice(6));
}

const claudeModels = () => JSON.parse(curl([...bearer(), url("/v1/models")]).body).data.map((m) => m.id).filter((id) => id.startsWith("claude/"));

const workspaceSessions = () => session.execute("return window.__orvexWorkspace.state().sessions.map((s) => ({ id: s.id, cwd: s.cwd, busy: s.busy, runtimeMode: s.runtimeMode, lastText: s.lastText }))");

before(async () => {
  port = await freePort();
  if (!noClaude) {
    fake = await startFakeAnthropic(answerFor, { port: modelPort });
    const config = path.join(home, ".claude.json");
    configBefore = fs.existsSync(config) ? fs.readFileSync(config) : undefined;
    const current = configBefore ? JSON.parse(configBefore.toString()) : {};
    fs.writeFileSync(config, JSON.stringify({ ...current, hasCompletedOnboarding: true, theme: "dark", customApiKeyResponses: { approved: ["orvex-e2e-placeholder".slice(-20)], rejected: [] } }, null, 2) + "\n");
  }
  // A side panel with two accounts: one has its own providers already.
  fs.mkdirSync(path.join(asideDir, "u", "0"), { recursive: true });
  fs.mkdirSync(path.join(asideDir, "u", "1"), { recursive: true });
  fs.writeFileSync(path.join(asideDir, "u", "0", "models.json"), JSON.stringify({ providers: FOREIGN, theme: "light" }));
  fs.writeFileSync(path.join(asideDir, "u", "1", "models.json"), "{}");
  session = await openProgram(PAGE_LOADED);
});

after(async () => {
  if (session) {
    const ids = (await workspaceSessions().catch(() => [])).map((s) => s.id);
    await closeForgetting(session, ids);
  }
  if (fake) await fake.close();
  fs.rmSync(asideDir, { recursive: true, force: true });
  fs.rmSync(settingsFile, { force: true });
  const config = home && path.join(home, ".claude.json");
  if (config && configBefore) fs.writeFileSync(config, configBefore);
  else if (config && !noClaude) fs.rmSync(config, { force: true });
});

const page = (script, args = []) => session.execute(script, args);
const sectionText = () => page("const e = document.querySelector('[data-setting-id=\"aside-link\"]'); return e ? e.innerText : ''");
// A control of the section is clicked once it is there and enabled (the
// section's controls stay disabled until its last action's status refresh ends).
const clickWhenReady = (label) => waitFor(() => clickIn(label), { what: `"${label}" enabled` });
const clickIn = (label) =>
  page(`const root = document.querySelector('[data-setting-id="aside-link"]');
        const b = [...root.querySelectorAll('button')].find((e) => e.innerText.trim() === arguments[0] || e.getAttribute('aria-label') === arguments[0]);
        if (!b || b.disabled) return false; b.click(); return true;`, [label]);
const buttonDisabled = (label) =>
  page(`const b = [...document.querySelectorAll('[data-setting-id="aside-link"] button')].find((e) => e.innerText.trim() === arguments[0]); return b ? b.disabled : null;`, [label]);
// Types into the port field as a person would, through the input's own events.
const typePort = (value) =>
  page(`const i = document.querySelector('[data-setting-id="aside-link"] input[aria-label="Port"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(i, arguments[0]);
        i.dispatchEvent(new Event("input", { bubbles: true }));`, [value]);

test("a fresh install is off; Settings → Connections switches it on, and the endpoint answers only with its key", async () => {
  const fresh = (await invokeIn(session, "aside_link_status")).value;
  assert.deepEqual({ ...fresh, projectPath: undefined }, { attached: true, enabled: false, listening: false, port: 4518, projectPath: undefined, status: "Off" });
  assert.equal(fresh.projectPath, path.join(dataDir, "aside-link", "CLI"));

  pressX11Keys(["ctrl+comma"]);
  await waitFor(() => page("return !!document.querySelector('[data-settings-nav]')"), { what: "Settings" });
  await page("[...document.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Connections').click()");
  await waitFor(async () => (await sectionText()).includes("Off. Ask Aside can’t reach Orvex."), { what: "the Aside browser section" });
  await page("document.querySelector('[data-setting-id=\"aside-link\"] details summary').click()");
  await typePort("80");
  await waitFor(async () => (await sectionText()).includes("Use a port from 1024 to 65535."), { what: "the port error" });
  assert.equal(await buttonDisabled("Save"), true);
  await typePort(String(port));
  await waitFor(async () => (await buttonDisabled("Save")) === false, { what: "Save" });
  await clickWhenReady("Save");
  await waitFor(async () => (await sectionText()).includes("Port saved. Use “Add models to Aside” so Aside uses it."), { what: "the port saved" });
  await clickWhenReady("Answer Ask Aside from Orvex");
  await waitFor(async () => (await sectionText()).includes(`Listening on 127.0.0.1:${port}`), { what: "the link listening" });
  assert.equal(fs.statSync(settingsFile).mode & 0o777, 0o600);

  const refused = curl([url("/v1/models")]);
  assert.equal(refused.status, 401);
  assert.equal(refused.body, '{"error":{"message":"Invalid Orvex key","type":"orvex_error"}}');
  const listed = curl([...bearer(), url("/v1/models")]);
  assert.equal(listed.status, 200);
  assert.equal(JSON.parse(listed.body).object, "list");
  // The window offers Claude Code's models once it has found the tool.
  if (noClaude) return;
  await waitFor(() => claudeModels().length > 0, { what: "Claude Code's models offered", timeoutMs: 30000 });

  // "Add models to Aside" writes both accounts' files and keeps the side panel's own provider.
  await waitFor(async () => (await buttonDisabled("Add models to Aside")) === false, { what: "Add models to Aside" });
  await clickWhenReady("Add models to Aside");
  await waitFor(async () => /Added \d+ models to 2 Aside accounts\. Pick a model under “orvex-…” in Ask Aside\./.test(await sectionText()), { what: "the models added" });
  const first = JSON.parse(fs.readFileSync(path.join(asideDir, "u", "0", "models.json"), "utf8"));
  assert.deepEqual(first.providers.theirs, FOREIGN.theirs);
  assert.equal(first.theme, "light");
  const ours = first.providers["orvex-claude-interactive"];
  assert.deepEqual({ baseUrl: ours.baseUrl, apiKey: ours.apiKey, api: ours.api }, { baseUrl: `http://127.0.0.1:${port}/v1`, apiKey: key(), api: "openai-completions" });
  assert.ok(ours.models.every((m) => m.id.startsWith("claude/")));
  assert.ok(fs.existsSync(path.join(asideDir, "u", "0", "models.json.orvex-backup")));
  assert.ok(JSON.parse(fs.readFileSync(path.join(asideDir, "u", "1", "models.json"), "utf8")).providers["orvex-claude-interactive"]);
  await shot("aside-settings", 500);
  pressX11Keys(["Escape"]);
});

test("a title request is answered at once and starts no session", async () => {
  const before = (await workspaceSessions()).length;
  const answer = curl([...bearer(), "-H", "content-type: application/json", "-d", JSON.stringify({ model: "claude/x", max_tokens: 200, messages: [{ role: "user", content: "Summarise the pricing page of example dot org for me please" }] }), url("/v1/chat/completions")]);
  assert.equal(answer.status, 200);
  const completion = JSON.parse(answer.body);
  assert.equal(completion.object, "chat.completion");
  assert.equal(completion.choices[0].message.content, "Summarise the pricing page of example");
  assert.deepEqual(completion.usage, { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 });
  assert.equal((await workspaceSessions()).length, before);
});

test("a chat from the side panel is answered by a Claude Code session of the aside project", { skip: noClaude }, async () => {
  const model = claudeModels()[0];
  const parts = await streamChat(model, ["You're being opened as a sidepanel. hello aside"], "aside:chat-e2e");
  const chunks = parts.filter((p) => p !== "[DONE]").map((p) => JSON.parse(p));
  assert.deepEqual(chunks[0].choices[0].delta, { role: "assistant", content: "" });
  const text = chunks.map((c) => c.choices[0].delta.content ?? "").join("");
  assert.equal(text, "Hello from Aside's Orvex.");
  assert.equal(chunks.at(-1).choices[0].finish_reason, "stop");
  assert.equal(parts.at(-1), "[DONE]");

  const project = path.join(dataDir, "aside-link", "CLI");
  // The answering session is an ordinary session of the aside project, kept in the store.
  const stored = () => sql(`SELECT id FROM sessions WHERE cwd = '${project}'`, { json: true });
  await waitFor(() => stored().length === 1, { what: "the aside session saved" });
  const [{ id }] = stored();
  assert.equal(fs.readFileSync(path.join(project, "CLAUDE.md"), "utf8"), "@AGENTS.md\n");

  const [row] = sql(`SELECT runtime_mode, model_settings FROM sessions WHERE id = '${id}'`, { json: true });
  assert.equal(row.runtime_mode, "supervised");
  assert.equal(JSON.parse(row.model_settings).claudeExecution, "interactive");
  await shot("aside-session");
});


