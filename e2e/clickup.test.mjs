// The ClickUp page in the real program, in the inset layout: opened from the
// views list as a strip tab, connected as a person would with a token against
// a loopback HTTPS stand-in for ClickUp's v2 interface (trusted through
// "tracker-endpoints.json"), a list added by its link and its tasks shown as
// a list, a table and a board; then the real codex, offline against the
// loopback model, creates a task through the app client and it shows on the
// page. The token reaches the server only, never the page. The page's own
// rules are then driven in it: undated tasks last both ways and a created one
// on top, two assignees in both groups, status columns for a stored "No
// grouping" on the board, the stored panel width held to its limit, an
// eleventh list refused, and a revoked token asking to connect again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, PAGE_LOADED, programPids, shot, sql, storeWorkspace, waitFor } from "./webdriver.mjs";
import { fakeCodexConfig, startFakeResponses } from "../ui/scripts/lib/fakeResponses.mjs";
import { chatHelpers, json, scriptedAppModel } from "./app_model.mjs";

const prefix = process.env.ORVEX_AGENT_CLI_PREFIX;
const skip = !prefix || !fs.existsSync(path.join(prefix, "node_modules", ".bin", "codex")) ? "the real codex is not installed (scripts/install-agent-clis)" : false;

const root = path.join(E2E_WORK, "clickup-e2e");
const project = path.join(root, "acme");
const data = path.join(E2E_WORK, "data", "com.orvex.desktop");
const endpoints = path.join(data, "tracker-endpoints.json");
const TOKEN = "pk_4411_Zq8Wm2Rt6Yx";
const CHAT = "clickup-operator";
const DAY = 86_400_000;
const midnight = (days) => {
  const d = new Date();
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days).getTime();
};

let session;
let model;
let server;
let origin;
const seen = [];
// While set, ClickUp refuses the token as if it had been revoked.
let revoked = false;

// ---- the loopback ClickUp ------------------------------------------------------------------

const ada = { id: 11, username: "Ada Lovelace", email: "ada@example.com", initials: "AL", color: "#7b68ee" };
const grace = { id: 12, username: "Grace Hopper", email: "grace@example.com", initials: "GH", color: "#ffcc00" };
const statuses = [
  { status: "to do", type: "open", color: "#87909e", orderindex: 0 },
  { status: "in progress", type: "custom", color: "#5f55ee", orderindex: 1 },
  { status: "complete", type: "closed", color: "#008844", orderindex: 2 },
];
let nextId = 1;
const task = (name, status, extra = {}) => ({
  id: `86c${String(nextId++).padStart(4, "0")}`,
  name,
  status: statuses.find((s) => s.status === status),
  priority: null,
  assignees: [],
  date_updated: String(Date.now() - nextId * 60_000),
  date_created: String(Date.now() - 5 * DAY),
  list: { id: "9001" },
  tags: [],
  custom_fields: [],
  ...extra,
  url: `https://app.clickup.com/t/${extra.id ?? nextId}`,
});
const tasks = [
  task("Fix the login redirect", "in progress", { priority: { id: "1" }, assignees: [ada], due_date: String(midnight(-1)), markdown_description: "Users land on **/home** after signing in." }),
  task("Write the onboarding guide", "to do", { priority: { id: "3" }, assignees: [grace, ada], due_date: String(midnight(1)), tags: [{ name: "docs" }] }),
  task("Tune the search ranking", "to do", { priority: { id: "2" }, custom_fields: [{ id: "cf1", name: "Area", type: "drop_down", value: 0, type_config: { options: [{ id: "o1", name: "Search", color: "#0f9d58", orderindex: 0 }] } }] }),
  task("Archive old builds", "complete", { date_closed: String(Date.now() - DAY) }),
];

const reply = (res, status, body) => {
  res.writeHead(status, { "content-type": "application/json" });
  res.end(JSON.stringify(body));
};
const readBody = (req) =>
  new Promise((resolve) => {
    let text = "";
    req.on("data", (c) => (text += c));
    req.on("end", () => resolve(text));
  });

async function clickup(req, res) {
  const body = await readBody(req);
  const url = new URL(req.url, origin);
  seen.push({ method: req.method, path: url.pathname, query: url.search.slice(1), auth: req.headers.authorization, type: req.headers["content-type"], body });
  if (req.headers.authorization !== TOKEN || revoked) return reply(res, 401, { err: "Token invalid", ECODE: "OAUTH_025" });
  const p = url.pathname;
  if (p === "/api/v2/user") return reply(res, 200, { user: ada });
  if (p === "/api/v2/list/9001") return reply(res, 200, { id: "9001", name: "Product sprint", statuses, permission_level: "create" });
  if (p === "/api/v2/list/9001/member") return reply(res, 200, { members: [ada, grace] });
  if (p === "/api/v2/list/9001/task" && req.method === "GET") {
    const closed = url.searchParams.get("include_closed") === "true";
    return reply(res, 200, { tasks: tasks.filter((t) => closed || t.status.type !== "closed"), last_page: true });
  }
  if (p === "/api/v2/list/9001/task" && req.method === "POST") {
    const input = JSON.parse(body);
    const made = task(input.name, input.status ?? "to do", { date_updated: String(Date.now()), priority: input.priority ? { id: String(input.priority) } : null, due_date: input.due_date ? String(input.due_date) : null });
    tasks.push(made);
    return reply(res, 200, made);
  }
  // Other lists of the workspace: empty, each named by its id.
  const other = /^\/api\/v2\/list\/(90\d\d)(\/member|\/task)?$/.exec(p);
  if (other && !other[2]) return reply(res, 200, { id: other[1], name: `List ${other[1]}`, statuses, permission_level: "create" });
  if (other) return reply(res, 200, other[2] === "/member" ? { members: [] } : { tasks: [], last_page: true });
  const one = /^\/api\/v2\/task\/([^/]+)(\/comment)?$/.exec(p);
  const found = one && tasks.find((t) => t.id === one[1]);
  if (found && one[2]) return reply(res, 200, { comments: [{ id: "c1", comment_text: "Repro steps are in the ticket.", user: grace, date: String(Date.now() - DAY) }] });
  if (found) return reply(res, 200, { ...found, attachments: [], checklists: [], subtasks: [], creator: grace, watchers: [ada] });
  reply(res, 404, { err: "Not found" });
}

// ---- the loopback model: the agent creates one task ----------------------------------

const scripts = {
  "Add the release notes task": (cmd) => [
    `${cmd} clickup.create --json ${json({ name: "Write the release notes", priority: "High", dueDate: new Date(midnight(3)).toLocaleDateString("sv") })} --request-id cu1`,
  ],
};
const finals = { "Add the release notes task": "Added the ClickUp task." };

// ---- the program ----------------------------------------------------------------------

const field = (id) => `[data-composer="${id}"] [data-composer-input]`;
const { page, send, answered } = chatHelpers(() => session, field);
const tab = (id, part = "") => `document.querySelector('[data-title-tab-id="${id}"] ${part}')`;
const button = (label) => `[...document.querySelectorAll('[data-view=clickup] button')].find((b) => b.textContent.trim() === ${JSON.stringify(label)})`;
const click = (label) => page(`${button(label)}.click()`);
const rowNames = () => page(`return [...document.querySelectorAll('[data-view=clickup] .clickup-row .clickup-name')].map((e) => e.textContent)`);
const typeInto = async (selector, text) => {
  await session.click(selector);
  await session.typeKeys(text);
};

before(async () => {
  if (skip) return;
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  const cert = path.join(root, "cert.pem");
  const key = path.join(root, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", cert], { stdio: "ignore" });
  server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, clickup);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `https://127.0.0.1:${server.address().port}`;
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(endpoints, JSON.stringify({ clickupApi: `${origin}/api/v2`, caBundle: cert }));
  model = await startFakeResponses(scriptedAppModel({ scripts, finals }));
  fs.mkdirSync(path.join(process.env.ORVEX_E2E_HOME, ".codex"), { recursive: true });
  fs.writeFileSync(path.join(process.env.ORVEX_E2E_HOME, ".codex", "config.toml"), fakeCodexConfig(model.port));

  session = await openProgram(PAGE_LOADED);
  await page(`localStorage.clear(); localStorage.setItem("orvex.insetLayout", "1"); localStorage.setItem("orvex.recentProjects", arguments[0]);`, [JSON.stringify([{ path: project, openedAt: Date.now() }])]);
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the first run to end", timeoutMs: 30000 });
  await storeWorkspace({
    tabs: [{ kind: "session", id: "tab-clickup-chat", layout: { type: "leaf", id: CHAT }, focusedId: CHAT, editorPanes: [], terminalPanes: [] }],
    sessions: [{ id: CHAT, cwd: project, harness: "codex", model: "codex:gpt-5.2", modelSettings: {}, runtimeMode: "full-access", title: "" }],
    activeTabId: "tab-clickup-chat",
    projectCwd: project,
  });
  sql("DELETE FROM in_flight_sessions");
  session = await openProgram(["document.querySelector('[data-workspace-root][data-layout=inset]') !== null && !document.getElementById('boot-splash')", "the inset layout"], { scriptMs: 60000 });
});

after(async () => {
  if (session) {
    await invokeIn(session, "clickup_disconnect").catch(() => {});
    await page("localStorage.clear()").catch(() => {});
    await session.close();
    await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
    sql(`DELETE FROM workspace_snapshot; DELETE FROM in_flight_sessions; DELETE FROM sessions WHERE cwd = '${project.replaceAll("'", "''")}'`);
  }
  server?.close();
  await model?.close();
  fs.rmSync(endpoints, { force: true });
});

test("the views list opens ClickUp as a strip tab; a token connects it and an added list shows as list, table and board", { skip }, async () => {
  await waitFor(() => page(`return !!document.querySelector('[data-views-list] [data-view-entry="clickup"]:not([disabled])')`), { what: "the ClickUp row" });
  await page(`document.querySelector('[data-views-list] [data-view-entry="clickup"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-view=clickup]') && ${tab("app-view:clickup", "[data-title-tab-active]")} !== null`), { what: "the ClickUp page, its tab active", timeoutMs: 30000 });
  await waitFor(() => page(`return document.querySelector('[data-view=clickup]').textContent.includes('Connect ClickUp')`), { what: "the connect form" });
  await shot("clickup-connect");

  // A refused token is worded as such and stored nowhere.
  await typeInto("[data-view=clickup] input[type=password]", "pk_wrong");
  await click("Connect");
  await waitFor(() => page(`return document.querySelector('[data-view=clickup]').textContent.includes("ClickUp didn't accept this token.")`), { what: "the refusal" });
  assert.deepEqual((await invokeIn(session, "clickup_status")).value, { connected: false });
  await page(`const i = document.querySelector('[data-view=clickup] input[type=password]'); i.select();`);
  await session.typeKeys(`  ${TOKEN}  `);
  await click("Connect");
  await waitFor(() => page(`return document.querySelector('[data-view=clickup]').textContent.includes('ClickUp settings')`), { what: "the connected settings" });
  const user = seen.filter((r) => r.path === "/api/v2/user").at(-1);
  assert.equal(user.auth, TOKEN, "the trimmed token is the whole Authorization");

  await typeInto('[data-view=clickup] input[aria-label="Paste a list link or ID"]', "123");
  await click("Add");
  await waitFor(() => page(`return document.querySelector('[data-view=clickup]').textContent.includes("That isn't a ClickUp list link or ID.")`), { what: "the bad link message" });
  await page(`const i = document.querySelector('[data-view=clickup] input[aria-label="Paste a list link or ID"]'); i.select();`);
  await session.typeKeys("https://app.clickup.com/9012/v/li/9001");
  await click("Add");
  await waitFor(() => page(`return [...document.querySelectorAll('.clickup-lists-setting li')].some((l) => l.textContent.includes('Product sprint'))`), { what: "the added list" });
  assert.equal(await page(`return document.querySelector('[data-view=clickup] select').selectedOptions[0].textContent`), "acme");
  await shot("clickup-settings");
  await click("Done");

  await waitFor(async () => (await rowNames()).length === 3, { what: "the three open tasks", timeoutMs: 20000 });
  const pageQuery = seen.find((r) => r.path === "/api/v2/list/9001/task").query;
  assert.equal(pageQuery, "page=0&include_closed=false&subtasks=false&order_by=updated&reverse=true&include_markdown_description=true");
  // Sorted by due date, undated last; grouped by status in the list's order.
  assert.deepEqual(await rowNames(), ["Write the onboarding guide", "Tune the search ranking", "Fix the login redirect"]);
  await waitFor(() => page(`return ${button("Assignee: Ada 2/3")} !== undefined`), { what: "the assignee filter with the user's counts" });
  await shot("clickup-list");
  await page(`[...document.querySelectorAll('[role=radiogroup][aria-label="Tasks view"] button')].find((b) => b.textContent === 'Table').click()`);
  await waitFor(() => page(`return document.querySelectorAll('[data-view=clickup] table.clickup-table tbody tr:not(.clickup-group-row)').length === 3`), { what: "the table" });
  assert.ok(await page(`return [...document.querySelectorAll('.clickup-table th')].some((h) => h.textContent === 'Area')`), "a custom field column");
  await shot("clickup-table");
  await page(`[...document.querySelectorAll('[role=radiogroup][aria-label="Tasks view"] button')].find((b) => b.textContent === 'Board').click()`);
  await waitFor(() => page(`return document.querySelectorAll('[data-view=clickup] .clickup-card').length === 3`), { what: "the board" });
  await shot("clickup-board");

  // A task opens in the side panel with its details and comments.
  await page(`[...document.querySelectorAll('.clickup-card')].find((c) => c.textContent.includes('Fix the login redirect')).click()`);
  await waitFor(() => page(`return document.querySelector('[aria-label=Task]')?.textContent.includes('Repro steps are in the ticket.')`), { what: "the task panel with its comment" });
  assert.equal(await page(`return ${button("Save changes")}.disabled`), true, "nothing changed yet");
  await shot("clickup-task-panel");
  assert.equal(await page(`return document.documentElement.outerHTML.includes(arguments[0])`, [TOKEN]), false, "the token is not on the page");
});

test("an agent creates a ClickUp task through the app client and it shows on the page", { skip }, async () => {
  // Closing the page's tab brings the chat back; the window's ClickUp store keeps the tasks.
  await page(`${tab("app-view:clickup", ".title-tab-close")}.click()`);
  await waitFor(() => page(`return !!document.querySelector(arguments[0])`, [field(CHAT)]), { what: "the chat's composer" });
  await send(CHAT, "/operator Add the release notes task");
  await answered(CHAT, "Added the ClickUp task.");
  const created = seen.find((r) => r.method === "POST" && r.path === "/api/v2/list/9001/task");
  assert.ok(created, "the create request");
  assert.equal(created.auth, TOKEN);
  assert.equal(created.type, "application/json");
  assert.equal(created.body, JSON.stringify({ due_date: midnight(3), due_date_time: false, name: "Write the release notes", priority: 2 }));
  await page(`document.querySelector('[data-views-list] [data-view-entry="clickup"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-view=clickup] [role=radiogroup][aria-label="Tasks view"]')`), { what: "the ClickUp page again" });
  await page(`[...document.querySelectorAll('[role=radiogroup][aria-label="Tasks view"] button')].find((b) => b.textContent === 'List').click()`);
  await waitFor(async () => (await rowNames())[0] === "Write the release notes", { what: "the agent's task first on the page" });
  await shot("clickup-agent-task");
});

// ---- the page's own rules, driven in the page ------------------------------------------

const choose = (label, value) => page(`const s = document.querySelector('[data-view=clickup] select[aria-label="${label}"]'); s.value = arguments[0]; s.dispatchEvent(new Event('change', { bubbles: true }))`, [value]);
const sections = () => page(`return [...document.querySelectorAll('[data-view=clickup] .clickup-list section')].map((s) => [s.querySelector('.clickup-group').textContent, [...s.querySelectorAll('.clickup-name')].map((n) => n.textContent)])`);
const view = (name) => page(`[...document.querySelectorAll('[role=radiogroup][aria-label="Tasks view"] button')].find((b) => b.textContent === arguments[0]).click()`, [name]);

test("undated tasks sort last both ways and a created one stays on top; two assignees put a task in both groups; the board groups by status for a stored \"No grouping\"", { skip }, async () => {
  await view("List");
  await choose("Group", "none");
  await choose("Sort", "dueDate");
  const flip = `[...document.querySelectorAll('[data-view=clickup] .clickup-toolbar button')].find((b) => b.textContent.includes('switch to'))`;
  if (await page(`return ${flip}.textContent.startsWith('Descending')`)) await page(`${flip}.click()`);
  await waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify(["Write the release notes", "Fix the login redirect", "Write the onboarding guide", "Tune the search ranking"]), { what: "due dates ascending, undated last" }).catch(async (e) => {
    console.log(await rowNames());
    throw e;
  });
  await page(`${flip}.click()`);
  await waitFor(async () => JSON.stringify(await rowNames()) === JSON.stringify(["Write the release notes", "Write the onboarding guide", "Fix the login redirect", "Tune the search ranking"]), { what: "due dates descending, undated still last" }).catch(async (e) => {
    console.log(await rowNames());
    throw e;
  });
  await shot("clickup-rules-sorted", 200);

  await choose("Group", "assignee");
  await waitFor(async () => (await sections()).length >= 2, { what: "the assignee groups" });
  const groups = await sections();
  const withGuide = groups.filter(([, names]) => names.includes("Write the onboarding guide")).map(([label]) => label);
  assert.equal(withGuide.length, 2, JSON.stringify(groups));
  assert.ok(withGuide.some((l) => l.startsWith("Ada")) && withGuide.some((l) => l.startsWith("Grace")), JSON.stringify(groups));
  await shot("clickup-rules-assignees", 200);

  await choose("Group", "none");
  await view("Board");
  await waitFor(() => page(`return document.querySelectorAll('[data-view=clickup] .clickup-card').length === 4`), { what: "the board's cards" });
  const columns = await page(`return [...document.querySelectorAll('[data-view=clickup] .clickup-board [role=separator]')].map((s) => s.getAttribute('aria-label'))`);
  assert.deepEqual(columns, ["Resize to do column"], "status columns: to do, then in progress");
  assert.equal(await page(`return [...document.querySelectorAll('[data-view=clickup] select[aria-label=Group] option')].some((o) => o.value === 'none')`), false);
  assert.equal(JSON.parse(await page(`return localStorage.getItem('orvex.clickup.view')`)).groupBy, "none", "the stored choice is kept");
  await shot("clickup-rules-board-none", 200);
  await view("List");
});

test("a stored panel width of 5000 opens the task panel at its limit; an eleventh list is refused", { skip }, async () => {
  // The page reads its stored settings when it opens.
  await page(`${tab("app-view:clickup", ".title-tab-close")}.click()`);
  await waitFor(() => page(`return !document.querySelector('[data-view=clickup]')`), { what: "the page closed" });
  await page(`const v = JSON.parse(localStorage.getItem('orvex.clickup.view')); localStorage.setItem('orvex.clickup.view', JSON.stringify({ ...v, panelWidth: 5000 }))`);
  await page(`document.querySelector('[data-views-list] [data-view-entry="clickup"]').click()`);
  await waitFor(async () => (await rowNames()).length === 4, { what: "the page again" });
  await page(`[...document.querySelectorAll('[data-view=clickup] .clickup-row')].find((r) => r.textContent.includes('Fix the login redirect')).click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-view=clickup] .clickup-side')`), { what: "the task panel" });
  const [width, expected] = await page(`return [document.querySelector('[data-view=clickup] .clickup-side').getBoundingClientRect().width, Math.min(1000, Math.max(320, Math.round(window.innerWidth * 0.7)))]`);
  assert.equal(Math.round(width), expected);
  await shot("clickup-rules-panel-width", 200);
  // The date buttons open the picker with "Clear"; the hand-over's chat picker goes back to the menu.
  const panelButton = (label) => `[...document.querySelectorAll('[data-view=clickup] [aria-label=Task] button')].find((b) => (b.getAttribute('aria-label') ?? b.textContent.trim()).startsWith(${JSON.stringify(label)}))`;
  await page(`${panelButton("Due date: ")}.click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-view=clickup] .clickup-date-picker')`), { what: "the due date's picker" });
  assert.ok(await page(`return [...document.querySelectorAll('.clickup-date-picker button')].some((b) => b.textContent === 'Clear')`));
  // A month of day buttons of our own, 288 pixels wide, the stored day pressed; no date input of the webview.
  const picker = await page(`const p = document.querySelector('.clickup-date-picker'); return { width: Math.round(p.getBoundingClientRect().width), days: p.querySelectorAll('.clickup-date-day').length, pressed: p.querySelector('.clickup-date-day[aria-pressed=true]')?.getAttribute('aria-label') ?? null, inputs: p.querySelectorAll('input').length }`);
  const yesterday = new Date(midnight(-1));
  const label = `${yesterday.getDate()} ${["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"][yesterday.getMonth()]} ${yesterday.getFullYear()}`;
  assert.deepEqual(picker, { width: 288, days: new Date(yesterday.getFullYear(), yesterday.getMonth() + 1, 0).getDate(), pressed: label, inputs: 0 });
  await shot("clickup-panel-date-picker", 200);
  // The stored day picked again: the picker closes and the task is unchanged.
  await page(`document.querySelector('.clickup-date-picker .clickup-date-day[aria-pressed=true]').click()`);
  await waitFor(() => page(`return !document.querySelector('.clickup-date-picker')`), { what: "the picker closed" });
  assert.equal(await page(`return ${panelButton("Due date: ")}.getAttribute('aria-label')`), `Due date: ${label}`);
  assert.equal(await page(`return ${button("Save changes")}.disabled`), true);
  await page(`${panelButton("Start session")}.click()`);
  await page(`[...document.querySelectorAll('[data-view=clickup] [role=menuitem]')].find((b) => b.textContent === 'Continue in a session…').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-view=clickup] [role=menu][aria-label="Continue in a chat in acme"]')`), { what: "the project's chats" });
  await shot("clickup-panel-chat-picker", 200);
  await page(`[...document.querySelectorAll('[data-view=clickup] [role=menuitem]')].find((b) => b.textContent.includes('Back')).click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[data-view=clickup] [role=menuitem]')].some((b) => b.textContent === 'New session')`), { what: "the menu again" });
  await page(`${panelButton("Start session")}.click()`);

  // Ten lists configured: the settings refuse an eleventh.
  const ten = [{ id: "9001", name: "Product sprint" }, ...Array.from({ length: 9 }, (_, i) => ({ id: String(9002 + i), name: `List ${9002 + i}` }))];
  const config = await page(`return localStorage.getItem('orvex.clickup.v1')`);
  await page(`const c = JSON.parse(localStorage.getItem('orvex.clickup.v1')); localStorage.setItem('orvex.clickup.v1', JSON.stringify({ ...c, lists: arguments[0] })); window.dispatchEvent(new Event('orvex:clickup-config'))`, [ten]);
  await waitFor(() => page(`return document.querySelectorAll('[role=radiogroup][aria-label=Lists] [role=radio]').length === 11`), { what: "the ten lists' filter" });
  await page(`document.querySelector('[data-view=clickup] [aria-label="ClickUp settings"]').click()`);
  await waitFor(() => page(`return !!document.querySelector('[data-view=clickup] input[aria-label="Paste a list link or ID"]')`), { what: "the settings" });
  await typeInto('[data-view=clickup] input[aria-label="Paste a list link or ID"]', "https://app.clickup.com/9012/v/li/9099");
  await click("Add");
  await waitFor(() => page(`return document.querySelector('[data-view=clickup]').textContent.includes('At most 10 lists.')`), { what: "the refusal of an eleventh list" });
  assert.equal(seen.some((r) => r.path === "/api/v2/list/9099"), false, "nothing asked of ClickUp");
  await shot("clickup-rules-ten-lists", 200);
  await page(`localStorage.setItem('orvex.clickup.v1', arguments[0]); window.dispatchEvent(new Event('orvex:clickup-config'))`, [config]);
  await click("Done");
});

test("a token ClickUp stops accepting during a load asks to connect again", { skip }, async () => {
  await waitFor(async () => (await rowNames()).length === 4, { what: "the tasks" });
  revoked = true;
  await click("Refresh");
  await waitFor(() => page(`return document.querySelector('[data-view=clickup] [role=alert]')?.textContent === 'Your ClickUp token stopped working. Connect again.'`), { what: "the stopped-working alert", timeoutMs: 20000 });
  const text = await page(`return document.querySelector('[data-view=clickup]').innerText`);
  assert.ok(text.indexOf("Your ClickUp token stopped working. Connect again.") < text.indexOf("Connect ClickUp"), text);
  await shot("clickup-rules-token-stopped", 200);
  revoked = false;
  await typeInto("[data-view=clickup] input[type=password]", TOKEN);
  await click("Connect");
  await waitFor(() => page(`return document.querySelector('[data-view=clickup]').textContent.includes('ClickUp settings')`), { what: "connected again" });
  await click("Done");
  await waitFor(async () => (await rowNames()).length === 4, { what: "the tasks again", timeoutMs: 20000 });
});
