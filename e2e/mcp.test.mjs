// MCP servers in the real program on a fixture home: the "MCP" settings
// section lists what every agent tool configures for the project, switches a
// Claude user server on through the on-demand list and a Codex server in its
// own file, shows a refused switch under its row only; the composer's "/mcp"
// picker of a Codex chat dims the Claude servers, a picked server's tag
// sends the MCP context line, and "Manage MCP Servers…" opens the section. Screenshots are kept for a person to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { E2E_WORK, KEY, closeForgetting, invokeIn, openWithWorkspace, pressX11Keys, shot, singleChatWorkspace, waitFor } from "./webdriver.mjs";

const HOME = process.env.ORVEX_E2E_HOME;
const project = path.join(E2E_WORK, "mcp-project");
const ID = "mcp-e2e";
const COMPOSER = `[data-composer="${ID}"]`;
const FIELD = `${COMPOSER} [data-composer-input]`;
const SECTION = "#setting-mcp-servers";
const READY = [`!!document.querySelector('${FIELD}') && !document.getElementById('boot-splash')`, "the composer"];
const row = { id: ID, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "supervised", title: "MCP" };
const files = {
  claude: path.join(HOME, ".claude.json"),
  codex: path.join(project, ".codex", "config.toml"),
  agy: path.join(HOME, ".gemini", "config", "mcp_config.json"),
  onDemand: path.join(HOME, ".orvex", "mcp-on-demand.json"),
};
let session;
const page = (script, args = []) => session.execute(script, args);
const rowState = (name) => page(`return document.querySelector('${SECTION} [data-mcp-row="${name}"]')?.dataset.mcpEnabled ?? null`);
const rowText = (name) => page(`return document.querySelector('${SECTION} [data-mcp-row="${name}"]')?.textContent ?? ''`);
// A switch shows its new value while it saves; it is done once "Saving…" is gone.
const switched = async (name, value) => (await rowState(name)) === value && !(await rowText(name)).includes("Saving…");
const flip = (name) => page(`document.querySelector('${SECTION} [data-mcp-row="${name}"] [role="switch"]').click()`);

before(async () => {
  fs.mkdirSync(path.join(project, ".git"), { recursive: true });
  fs.writeFileSync(files.claude, JSON.stringify({
    mcpServers: { docs: { command: "npx", args: ["docs-mcp"] } },
    projects: { [project]: { mcpServers: { tracker: { type: "http", url: "http://127.0.0.1:9/mcp" } } } },
  }));
  fs.mkdirSync(path.dirname(files.codex), { recursive: true });
  fs.writeFileSync(files.codex, "# project tools\n[mcp_servers.db]\ncommand = \"db-mcp\"\n");
  fs.mkdirSync(path.dirname(files.agy), { recursive: true });
  fs.writeFileSync(files.agy, JSON.stringify({ mcpServers: { frozen: { command: "x" } } }));
  fs.chmodSync(files.agy, 0o444);
  session = await openWithWorkspace(singleChatWorkspace(row), READY, { prepare: (s) => invokeIn(s, "session_upsert", { session: { ...row, blocks: [] } }) });
});

after(async () => {
  if (session) await closeForgetting(session, [ID]);
  for (const file of [files.claude, files.agy, files.onDemand]) fs.rmSync(file, { force: true });
});

test("the MCP section lists each tool's servers and switches them in their own files", async () => {
  pressX11Keys(["ctrl+comma"], { delay: 12 });
  await waitFor(() => page("return !!document.querySelector('[data-settings-section=\"mcp\"]')"), { what: "the settings view" });
  await page(`document.querySelector('[data-settings-section="mcp"]').click()`);
  await waitFor(async () => (await page(`return document.querySelectorAll('${SECTION} [data-mcp-row]').length`)) >= 4, { what: "the discovered servers" });
  const names = await page(`return [...document.querySelectorAll('${SECTION} [data-mcp-row]')].map((e) => e.dataset.mcpRow)`);
  assert.deepEqual(names, ["frozen", "docs", "tracker", "db"]);
  assert.match(await rowText("docs"), /Claude Code · user · stdio · /);
  assert.match(await rowText("tracker"), /Claude Code · local · http · /);
  assert.match(await rowText("tracker"), /Sign in/);
  const filters = await page(`return [...document.querySelectorAll('${SECTION} .mcp-filter')].map((b) => b.textContent)`);
  assert.deepEqual(filters, ["All 4", "Claude Code 2", "Codex 1", "Antigravity CLI 1"]);
  // Claude Code's user servers stay off in a project until switched on here.
  assert.equal(await rowState("docs"), "false");
  assert.equal(await rowState("tracker"), "true");
  await shot("mcp-section");

  await flip("docs");
  await waitFor(() => switched("docs", "true"), { what: "docs switched on" });
  assert.deepEqual(JSON.parse(fs.readFileSync(files.onDemand, "utf8")).projects, { [project]: ["docs"] });

  await flip("db");
  await waitFor(() => switched("db", "false"), { what: "db switched off" });
  assert.equal(fs.readFileSync(files.codex, "utf8"), "# project tools\n[mcp_servers.db]\ncommand = \"db-mcp\"\nenabled = false\n");
  await flip("db");
  await waitFor(() => switched("db", "true"), { what: "db switched on again" });
  assert.equal(fs.readFileSync(files.codex, "utf8"), "# project tools\n[mcp_servers.db]\ncommand = \"db-mcp\"\nenabled = true\n");

  // A read-only file: the switch goes back and the text shows under that row only.
  await flip("frozen");
  await waitFor(async () => (await rowText("frozen")).includes("Configuration is read-only; make it writable before toggling"), { what: "the refusal under its row" });
  assert.equal(await rowState("frozen"), "true");
  assert.equal(await page(`return document.querySelectorAll('${SECTION} .mcp-row [role="alert"]').length`), 1);
  await shot("mcp-section-refused");

  await page(`document.querySelector('${SECTION} [aria-label="Add MCP server"]').click()`);
  await waitFor(() => page("return !!document.querySelector('.mcp-dialog')"), { what: "the add dialog" });
  // The dialog lies over the window, on top of everything.
  assert.equal(await page(`const r = document.querySelector('.mcp-dialog').getBoundingClientRect();
    return !!document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('.mcp-dialog')`), true);
  await shot("mcp-add-dialog", 400);
  await page(`[...document.querySelectorAll('.mcp-dialog button')].find((b) => b.textContent === 'Cancel').click()`);
  pressX11Keys(["Escape"]);
  await waitFor(async () => !(await page("return !!document.querySelector('[data-settings-view]')")), { what: "the settings to close" });
});

test("'/mcp' in a Codex chat lists the servers, Claude's dimmed, and manages them in the settings", async () => {
  await session.click(FIELD);
  await session.typeKeys("/mcp");
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelectorAll('${COMPOSER} [data-mcp-picker] [data-mcp-server]').length === 4`), { what: "the picker's servers" });
  const rows = await page(`return [...document.querySelectorAll('${COMPOSER} [data-mcp-picker] [data-mcp-server]')].map((e) => e.dataset.mcpServer + ' ' + e.parentElement.querySelector('.composer-mcp-state').textContent)`);
  assert.deepEqual(rows, ["db Available", "docs Different provider", "frozen Different provider", "tracker Different provider"]);
  await shot("mcp-picker");
  // Enter picks the first available server: its tag goes into the text, and
  // the message reaches the agent with the MCP context line in front.
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await page(`return document.querySelector(arguments[0]).value`, [FIELD])) === "@mcp/db ", { what: "the tag in the composer" });
  await session.typeKeys("check the schema");
  await session.typeKeys(KEY.enter);
  const sent = await waitFor(async () => {
    const blocks = await page(`return window.__orvexWorkspace.blocks(arguments[0])`, [ID]);
    return blocks?.find((b) => b.role === "user")?.text;
  }, { what: "the sent message", timeoutMs: 20000 });
  assert.equal(sent, 'MCP context: Use the configured server "db" (codex) when relevant to this request.\n\n@mcp/db check the schema');
  await shot("mcp-tag-sent", 400);
  await session.click(FIELD);
  await session.typeKeys("/mcp");
  await session.typeKeys(KEY.enter);
  await waitFor(() => page(`return document.querySelectorAll('${COMPOSER} [data-mcp-picker] [data-mcp-server]').length === 4`), { what: "the picker again" });
  await page(`[...document.querySelectorAll('${COMPOSER} [data-mcp-picker] button')].find((b) => b.textContent === 'Manage MCP Servers…').click()`);
  await waitFor(() => page(`return document.querySelector('[data-settings-view]')?.dataset.section === 'mcp' && !!document.querySelector('${SECTION}')`), { what: "the MCP section" });
  await shot("mcp-managed");
});
