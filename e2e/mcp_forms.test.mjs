// An MCP server's form in a Codex chat, in the real program: the real Codex
// on the loopback Responses server calls the tool of a small stdio MCP server
// (e2e/form_mcp_server.mjs), which asks for a form; the composer shows it,
// refuses a bad e-mail, a too short text and a partial URL before anything is
// sent, and the corrected form reaches the server. Screenshots are kept for a
// person to look at (ORVEX_E2E_SHOTS=folder).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { closeForgetting, E2E_WORK, KEY, NO_CLAUDE_AND_CODEX, openStoredChat, shot as screenshot, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { textOf } from "./app_model.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const project = path.join(E2E_WORK, "mcp-forms-project");
const answers = path.join(E2E_WORK, "mcp-form-answers.jsonl");
const codexConfig = path.join(process.env.ORVEX_E2E_HOME ?? path.join(E2E_WORK, "home"), ".codex", "config.toml");
const ID = "mcp-forms-e2e";
const COMPOSER = `[data-composer="${ID}"]`;
const FIELD = `${COMPOSER} [data-composer-input]`;
const FORM = `${COMPOSER} [data-mcp-form]`;
const READY = [`!!document.querySelector('${FIELD}') && !document.getElementById('boot-splash')`, "the composer"];
const skip = NO_CLAUDE_AND_CODEX;

let session;
let model;
let savedConfig = null;
const page = (script, args = []) => session.execute(script, args);
const shot = (name) => screenshot(name, 300);

// The model calls the form tool once a turn asks for the details, then says what came back.
function answer({ input = [], tools = [] }) {
  const items = Array.isArray(input) ? input : [];
  const lastUser = items.findLastIndex((i) => i.role === "user");
  if (!textOf(items[lastUser]).includes("my contact details")) return { deltas: ["Hello."] };
  const outputs = items.slice(lastUser).filter((i) => i.type === "function_call_output");
  if (outputs.length) return { deltas: ["Thanks, the details are in."] };
  // MCP tools come inside a namespace of their server.
  const space = tools.find((t) => t.type === "namespace" && (t.tools ?? []).some((x) => x.name === "ask_details"));
  return space ? { call: { namespace: space.name, name: "ask_details", arguments: {} } } : { deltas: ["No form tool was offered."] };
}

before(async () => {
  if (skip) return;
  fs.mkdirSync(project, { recursive: true });
  fs.rmSync(answers, { force: true });
  model = await startFakeResponses(answer);
  fs.mkdirSync(path.dirname(codexConfig), { recursive: true });
  savedConfig = fs.existsSync(codexConfig) ? fs.readFileSync(codexConfig, "utf8") : null;
  fs.writeFileSync(
    codexConfig,
    `${fakeCodexConfig(model.port)}\n[mcp_servers.forms]\ncommand = ${JSON.stringify(process.execPath)}\nargs = [${JSON.stringify(path.join(here, "form_mcp_server.mjs"))}, ${JSON.stringify(answers)}]\n`,
  );
  session = await openStoredChat(
    { id: ID, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "MCP forms", blocks: [] },
    READY,
  );
});

after(async () => {
  if (session) await closeForgetting(session, [ID]);
  if (model) await model.close();
  if (savedConfig === null) fs.rmSync(codexConfig, { force: true });
  else fs.writeFileSync(codexConfig, savedConfig);
});

const fieldErrors = () =>
  page(`return Object.fromEntries([...document.querySelectorAll('${FORM} [data-form-field]')].map((f) => [f.dataset.formField, f.querySelector('[role=alert]')?.textContent ?? null]))`);
async function fill(key, text) {
  const input = `${FORM} [data-form-field="${key}"] input`;
  await page(`const i = document.querySelector(arguments[0]); i.focus(); i.select();`, [input]);
  await session.typeKeys(text);
}

test("a form an MCP server asks for is checked before it is sent, and the corrected one reaches the server", { skip }, async () => {
  await session.click(FIELD);
  await session.typeKeys("Ask for my contact details");
  await session.typeKeys(KEY.enter);
  // Codex asks first whether the server's tool may run.
  const allow = `[data-chat-pane="${ID}"] [data-approval-buttons] button`;
  await waitFor(() => page(`return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === "Allow once")`, [allow]), { timeoutMs: 90000, what: "the tool's approval" });
  await page(`[...document.querySelectorAll(arguments[0])].filter((b) => b.textContent.trim() === "Allow once").at(-1).click()`, [allow]);
  await waitFor(() => page(`return !!document.querySelector('${FORM}')`), { what: "the server's form", timeoutMs: 60000 }).catch(async (e) => {
    const tools = model.requests.map((r) => JSON.stringify((r.tools ?? []).filter((t) => JSON.stringify(t).includes("forms"))));
    const last = await page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])?.lastText`, [ID]);
    throw new Error(`${e.message} (requests: ${model.requests.length}, tools: ${tools.join(" | ")}, last: ${last})`);
  });
  assert.match(await page(`return document.querySelector('${FORM}').textContent`), /Your contact details/);
  await shot("mcp-form-asked");
  await fill("email", "me@");
  await fill("handle", "ab");
  await fill("site", "example.com");
  await page(`[...document.querySelectorAll('${FORM} button[type=submit]')][0].click()`);
  await waitFor(async () => (await fieldErrors()).email !== null, { what: "the form's checks" });
  assert.deepEqual(await fieldErrors(), {
    email: "Enter a valid email address.",
    handle: "Use at least 3 characters.",
    site: "Enter a full URL, like https://example.com",
  });
  await shot("mcp-form-refused");
  // Nothing went to the server yet.
  assert.equal(fs.existsSync(answers), false);
  await fill("email", "me@example.org");
  await fill("handle", "abcdefghij");
  await page(`[...document.querySelectorAll('${FORM} button[type=submit]')][0].click()`);
  await waitFor(async () => (await fieldErrors()).handle === "Use at most 8 characters.", { what: "the upper length check" });
  await fill("handle", "abc");
  await fill("site", "https://example.org/me");
  await page(`[...document.querySelectorAll('${FORM} button[type=submit]')][0].click()`);
  await waitFor(() => fs.existsSync(answers), { what: "the answer at the server", timeoutMs: 30000 });
  const [reply] = fs.readFileSync(answers, "utf8").trim().split("\n").map((l) => JSON.parse(l));
  assert.equal(reply.action, "accept");
  assert.deepEqual(reply.content, { email: "me@example.org", handle: "abc", site: "https://example.org/me" });
  await waitFor(() => page(`return !document.querySelector('${FORM}')`), { what: "the form gone" });
  await waitFor(
    () => page(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])?.lastText === "Thanks, the details are in."`, [ID]),
    { what: "the turn's answer", timeoutMs: 60000 },
  );
  await shot("mcp-form-answered");
});
