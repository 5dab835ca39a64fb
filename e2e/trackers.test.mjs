// Jira, Linear and GitLab on the Inbox settings page of the real program,
// each connected as a person would through its form to a loopback stand-in:
// Jira and Linear over HTTPS with a certificate made for this run (trusted
// through "tracker-endpoints.json"), GitLab over plain http on 127.0.0.1.
// The tokens reach the servers but never the page, and the settings files
// hold them only protected (through the Secret Service e2e/run starts).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import path from "node:path";
import { blankChatWorkspace, closeForgetting, E2E_WORK, invokeIn, openProgram, openWithWorkspace, programPids, shot, waitFor } from "./webdriver.mjs";

const root = path.join(E2E_WORK, "trackers-e2e");
// The open project: a clone of acme/shop from the loopback GitLab.
const shop = path.join(root, "shop");
const data = path.join(E2E_WORK, "data", "com.orvex.desktop");
const endpoints = path.join(data, "tracker-endpoints.json");
const JIRA_TOKEN = "jira-tok-Q7hV2mZ9";
const LINEAR_KEY = "lin_api_K3yW8pXr5s";
const GITLAB_TOKEN = "glpat-Zt4Lm9Qw2e";
const TOKENS = [JIRA_TOKEN, LINEAR_KEY, GITLAB_TOKEN];
const EMAIL = "ann@example.com";

let session;
const servers = [];
const seen = { jira: [], linear: [], gitlab: [] };
let jiraOrigin, linearOrigin, gitlabOrigin;

const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !document.getElementById('boot-splash')", "the workspace"];
const settle = () => new Promise((r) => setTimeout(r, 250));

const reply = (res, status, body, headers = {}) => {
  res.writeHead(status, { "content-type": "application/json", ...headers });
  res.end(typeof body === "string" ? body : JSON.stringify(body));
};
const readBody = (req) =>
  new Promise((resolve) => {
    let text = "";
    req.on("data", (c) => (text += c));
    req.on("end", () => resolve(text));
  });
const listen = (server) =>
  new Promise((resolve) => {
    servers.push(server);
    server.listen(0, "127.0.0.1", () => resolve(server.address().port));
  });

// Jira Cloud's REST interface: the current user and the projects, for the
// e-mail and token typed below only.
async function jira(req, res) {
  seen.jira.push({ method: req.method, url: req.url, auth: req.headers.authorization });
  if (req.headers.authorization !== "Basic " + Buffer.from(`${EMAIL}:${JIRA_TOKEN}`).toString("base64")) return reply(res, 401, {});
  const url = new URL(req.url, jiraOrigin);
  if (url.pathname === "/rest/api/3/myself") return reply(res, 200, { accountId: "5b10ac8d82e05b22cc7d4ef5", emailAddress: EMAIL, displayName: "Ann" });
  if (url.pathname === "/rest/api/3/project/search")
    return reply(res, 200, { startAt: 0, isLast: true, values: [{ id: "10000", key: "WEB", name: "Website" }, { id: "10001", key: "OPS", name: "Operations" }] });
  if (url.pathname === "/rest/api/3/search/jql")
    return reply(res, 200, { issues: [{ id: "20001", key: "WEB-7", fields: { summary: "Broken footer link", status: { name: "To Do", statusCategory: { key: "new" } }, updated: "2026-12-01T10:00:00.000+0000" } }] });
  if (url.pathname === "/rest/api/3/issue/WEB-7")
    return reply(res, 200, { key: "WEB-7", fields: { description: { type: "doc", version: 1, content: [{ type: "paragraph", content: [{ type: "text", text: "The footer's privacy link points to a removed page." }] }] }, reporter: { displayName: "Ann" }, creator: { displayName: "Ann" }, assignee: null } });
  if (url.pathname === "/rest/api/3/issue/WEB-7/comment") return reply(res, 200, { startAt: 0, maxResults: 50, total: 1, comments: [{ id: "1", author: { displayName: "Bo" }, body: { type: "doc", version: 1, content: [{ type: "paragraph", content: [{ type: "text", text: "Seen on the pricing page too." }] }] }, created: "2026-12-01T11:00:00.000+0000" }] });
  reply(res, 404, { errorMessages: ["no such resource"] });
}

// Linear's GraphQL endpoint: the viewer (the key check) and the teams.
async function linear(req, res) {
  const body = await readBody(req);
  seen.linear.push({ method: req.method, url: req.url, auth: req.headers.authorization, body });
  if (req.url !== "/graphql" || req.method !== "POST") return reply(res, 404, {});
  if (req.headers.authorization !== LINEAR_KEY) return reply(res, 401, { errors: [{ message: "Authentication required", extensions: { code: "AUTHENTICATION_ERROR" } }] });
  const { query } = JSON.parse(body);
  if (query.includes("viewer")) return reply(res, 200, { data: { viewer: { id: "user-1" } } });
  if (query.includes("InboxIssues"))
    return reply(res, 200, { data: { issues: { nodes: [{ id: "lin-uuid-1", identifier: "ENG-12", number: 12, title: "Flaky sign-in on slow networks", url: "https://linear.app/acme/issue/ENG-12", updatedAt: "2026-12-02T08:00:00.000Z", state: { name: "In Progress", type: "started" }, team: { id: "team-eng", key: "ENG", name: "Engineering" }, project: null, labels: { nodes: [{ name: "Bug", color: "#eb5757" }] }, assignee: null }] } } });
  if (query.includes("teams")) return reply(res, 200, { data: { teams: { nodes: [{ id: "team-eng", key: "ENG", name: "Engineering" }, { id: "team-des", key: "DES", name: "Design" }] } } });
  reply(res, 200, { data: {} });
}

// GitLab's REST interface: the current user, and acme/shop's one merge
// request and one issue, with a note on the issue.
const SHOP = "/api/v4/projects/acme%2Fshop";
const gitlabItems = () => ({
  merge_requests: [{ iid: 4, title: "Cache the cart totals", state: "opened", draft: false, web_url: `${gitlabOrigin}/acme/shop/-/merge_requests/4`, updated_at: "2026-12-03T09:00:00.000Z", labels: [{ name: "perf", color: "#1f75cb" }], author: { username: "bo" }, assignees: [], source_branch: "cart-cache", target_branch: "main", description: "Totals are computed once per cart change." }],
  issues: [{ iid: 9, title: "Checkout button hidden on small screens", state: "opened", web_url: `${gitlabOrigin}/acme/shop/-/issues/9`, updated_at: "2026-12-04T09:00:00.000Z", labels: [], author: { username: "ann" }, assignees: [], description: "Below 360 px the **Pay** button is cut off." }],
});
async function gitlab(req, res) {
  seen.gitlab.push({ method: req.method, url: req.url, token: req.headers["private-token"] });
  if (req.headers["private-token"] !== GITLAB_TOKEN) return reply(res, 401, { message: "401 Unauthorized" });
  const url = new URL(req.url, gitlabOrigin);
  if (url.pathname === "/api/v4/user") return reply(res, 200, { id: 7, username: "ann", name: "Ann" });
  if (url.pathname === "/api/v4/todos") return reply(res, 200, [], { "X-Next-Page": "" });
  const item = new RegExp(`^${SHOP}/(merge_requests|issues)(?:/(\\d+)(/notes)?)?$`).exec(url.pathname);
  if (item) {
    const rows = gitlabItems()[item[1]];
    if (!item[2]) return reply(res, 200, rows, { "X-Next-Page": "" });
    const row = rows.find((r) => r.iid === Number(item[2]));
    if (!row) return reply(res, 404, { message: "404 Not Found" });
    if (!item[3]) return reply(res, 200, row);
    const notes = item[1] === "issues" ? [{ id: 31, body: "Also on the order page.", author: { username: "bo" }, created_at: "2026-12-04T10:00:00.000Z", system: false }] : [];
    return reply(res, 200, notes, { "X-Next-Page": "" });
  }
  reply(res, 404, { message: "404 Not Found" });
}

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(root, { recursive: true });
  const cert = path.join(root, "cert.pem");
  const key = path.join(root, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", cert], { stdio: "ignore" });
  const tls = { cert: fs.readFileSync(cert), key: fs.readFileSync(key) };
  jiraOrigin = `https://127.0.0.1:${await listen(https.createServer(tls, jira))}`;
  linearOrigin = `https://127.0.0.1:${await listen(https.createServer(tls, linear))}`;
  gitlabOrigin = `http://127.0.0.1:${await listen(http.createServer(gitlab))}`;
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(endpoints, JSON.stringify({ linear: linearOrigin, caBundle: cert }));
  execFileSync("git", ["init", "-q", "-b", "main", shop]);
  execFileSync("git", ["-C", shop, "remote", "add", "origin", `${gitlabOrigin}/acme/shop.git`]);
  session = await openWithWorkspace(blankChatWorkspace("s-trackers-shop", shop, { title: "Shop" }), WORKSPACE, { scriptMs: 30000 });
});

after(async () => {
  if (session) {
    // Later files start without these connections.
    for (const [command, args] of [["jira_set_config", { site: "", email: "", token: "" }], ["linear_set_token", { token: "" }], ["gitlab_set_config", { url: "", token: "" }]])
      await invokeIn(session, command, args).catch(() => {});
    await page("for (const k of ['orvex.jiraHiddenProjects', 'orvex.linearHiddenTeams', 'orvex.gitlabHiddenProjects']) localStorage.removeItem(k)").catch(() => {});
    await closeForgetting(session, ["s-trackers-shop"]);
  }
  for (const s of servers) s.close();
  fs.rmSync(endpoints, { force: true });
});

const block = (id) => `[data-tracker="${id}"]`;
const blockText = (id) => page(`return document.querySelector('${block(id)}')?.innerText ?? null`);
const sectionShown = () => page("return document.querySelector('[data-settings-view]')?.getAttribute('data-section') ?? null");
const showBlock = async (id) => {
  await page(`document.querySelector('${block(id)}').closest('section').scrollIntoView({ block: 'center' })`);
  await settle();
};
// Types into a field as a person would: a real click, then keys.
const typeInto = async (css, text) => {
  await session.click(css);
  await session.typeKeys(text);
  await waitFor(() => page(`return document.querySelector(${JSON.stringify(css)}).value === arguments[0]`, [text]), { what: `${css} typed` });
};
const buttonCss = (id, label) => page(
  `const b = [...document.querySelectorAll('${block(id)} button')].find((b) => b.textContent.trim() === arguments[0]);
   if (!b) return null; b.setAttribute('data-e2e-button', arguments[0]); return '[data-e2e-button="' + arguments[0] + '"]';`, [label]);
const clickButton = async (id, label) => {
  const css = await waitFor(() => buttonCss(id, label), { what: `${id}'s ${label} button` });
  await session.click(`${block(id)} ${css}`);
};
const enabled = (id, label) => page(
  `const b = [...document.querySelectorAll('${block(id)} button')].find((b) => b.textContent.trim() === arguments[0]); return !!b && !b.disabled;`, [label]);

// Nothing the page holds or shows (text, attributes, field values, stored
// preferences) carries a token.
async function assertNoTokenInPage() {
  const everything = await page(`return [document.documentElement.outerHTML, document.body.innerText,
    ...[...document.querySelectorAll('input, textarea')].map((e) => e.value),
    ...Object.keys(localStorage).map((k) => k + '=' + localStorage.getItem(k))].join('\\n')`);
  for (const t of TOKENS) assert.ok(!everything.includes(t), `the page holds the token ${t}`);
}

// No file under the program's folders holds a token as it was typed.
function assertNoTokenOnDisk() {
  const walk = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => (e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]));
  for (const file of ["data", "config", "cache", "home"].flatMap((d) => walk(path.join(E2E_WORK, d)))) {
    let bytes;
    try {
      bytes = fs.readFileSync(file);
    } catch {
      continue;
    }
    for (const t of TOKENS) assert.equal(bytes.includes(t), false, `${file} holds ${t} in the clear`);
  }
}

test("Settings → Inbox: Jira, Linear and GitLab connected through their forms, the tokens never shown nor stored in the clear", async () => {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'general' })");
  await waitFor(async () => (await sectionShown()) === "general", { what: "the settings" });
  await session.click('[data-settings-section="inbox"]');
  await waitFor(async () => (await sectionShown()) === "inbox", { what: "the Inbox page" });
  await waitFor(() => page(`return ['jira', 'linear', 'gitlab'].every((id) => !!document.querySelector('[data-tracker="' + id + '"]'))`), { what: "the three blocks" });
  // None connected yet: each offers its form, Connect disabled while a field is blank.
  assert.match(await blockText("jira"), /Jira site[\s\S]*Atlassian email[\s\S]*Jira API token/);
  assert.equal(await enabled("jira", "Connect"), false);
  assert.equal(await enabled("linear", "Connect"), false);
  assert.equal(await enabled("gitlab", "Connect"), false);
  assert.equal(await page(`return document.querySelector('[aria-label="GitLab URL"]').value`), "https://gitlab.com");
  await showBlock("gitlab");
  await shot("trackers-disconnected-gitlab");
  await showBlock("jira");
  await shot("trackers-disconnected-jira-linear");

  // Jira: site, e-mail and token typed; the site normalised to its origin.
  await typeInto('[aria-label="Jira site"]', jiraOrigin.replace("https://", "HTTPS://") + "/");
  await typeInto('[aria-label="Atlassian email"]', EMAIL);
  assert.equal(await enabled("jira", "Connect"), false);
  await typeInto('[aria-label="Jira API token"]', JIRA_TOKEN);
  await clickButton("jira", "Connect");
  await waitFor(() => enabled("jira", "Disconnect"), { what: "Jira connected", timeoutMs: 20000 });
  await waitFor(async () => (await blockText("jira")).includes("Website"), { what: "Jira's projects" });
  const jiraText = await blockText("jira");
  assert.ok(jiraText.includes(jiraOrigin), jiraText);
  assert.ok(jiraText.includes(EMAIL), jiraText);
  // With e-mails masked the address is blurred until revealed, and blurred again on a second click.
  const jiraEmail = `${block("jira")} .usage-email`;
  const emailState = () => page(`const e = document.querySelector(arguments[0]); return e ? [e.getAttribute('aria-label'), getComputedStyle(e).filter] : null`, [jiraEmail]);
  await page("localStorage.setItem('orvex.maskEmails', 'true'); window.dispatchEvent(new CustomEvent('orvex:maskemailschange', { detail: true }))");
  await waitFor(async () => (await emailState())?.[0] === "Reveal email", { what: "the masked Jira e-mail" });
  assert.match((await emailState())[1], /blur/);
  await shot("trackers-jira-email-masked");
  await page(`document.querySelector(arguments[0]).click()`, [jiraEmail]);
  await waitFor(async () => (await emailState())?.[0] === "Hide email", { what: "the revealed Jira e-mail" });
  assert.equal((await emailState())[1], "none");
  await page(`document.querySelector(arguments[0]).click()`, [jiraEmail]);
  await waitFor(async () => (await emailState())?.[0] === "Reveal email", { what: "the e-mail masked again" });
  assert.match(jiraText, /Website\s*WEB/);
  assert.match(jiraText, /Operations\s*OPS/);
  assert.equal(await page(`return [...document.querySelectorAll('${block("jira")} input[type=checkbox]')].filter((c) => c.checked).length`), 2);
  assert.ok(seen.jira.some((r) => r.url === "/rest/api/3/myself"));
  assert.ok(seen.jira.some((r) => r.url.startsWith("/rest/api/3/project/search")));

  // Linear: the key typed and connected; its teams are listed.
  await showBlock("linear");
  // A refused key gives the service's answer and leaves the form.
  await typeInto('[aria-label="Linear API key"]', "lin_api_wrong");
  await clickButton("linear", "Connect");
  await waitFor(async () => (await blockText("linear")).includes("Linear API key is invalid"), { what: "the refused key's message", timeoutMs: 20000 });
  await shot("trackers-linear-refused");
  await page(`document.querySelector('[aria-label="Linear API key"]').select()`);
  await session.typeKeys(LINEAR_KEY);
  await waitFor(() => page(`return document.querySelector('[aria-label="Linear API key"]').value === arguments[0]`, [LINEAR_KEY]), { what: "the Linear key typed" });
  await clickButton("linear", "Connect");
  await waitFor(async () => (await blockText("linear")).includes("Engineering"), { what: "Linear connected with its teams", timeoutMs: 20000 });
  const linearText = await blockText("linear");
  assert.ok(await enabled("linear", "Disconnect"));
  assert.ok(linearText.includes("Design"), linearText);
  assert.equal(await page(`return document.querySelectorAll('${block("linear")} [aria-pressed=true]').length`), 2);
  assert.ok(seen.linear.some((r) => JSON.parse(r.body).query === "query { viewer { id } }"));

  // GitLab: the loopback address and token typed.
  await showBlock("gitlab");
  await session.click('[aria-label="GitLab URL"]');
  await page(`document.querySelector('[aria-label="GitLab URL"]').select()`);
  await session.typeKeys(gitlabOrigin + "/api/v4/");
  await waitFor(() => page(`return document.querySelector('[aria-label="GitLab URL"]').value === arguments[0]`, [gitlabOrigin + "/api/v4/"]), { what: "the GitLab address typed" });
  await typeInto('[aria-label="GitLab access token"]', GITLAB_TOKEN);
  await clickButton("gitlab", "Connect");
  await waitFor(() => enabled("gitlab", "Disconnect"), { what: "GitLab connected", timeoutMs: 20000 });
  assert.equal(await page(`return document.querySelector('${block("gitlab")} .tracker-url')?.textContent`), gitlabOrigin);
  assert.ok(seen.gitlab.some((r) => r.url === "/api/v4/user" && r.token === GITLAB_TOKEN));
  await shot("trackers-connected-gitlab");
  await showBlock("jira");
  await shot("trackers-connected-jira-linear");

  await assertNoTokenInPage();
  // The settings files hold the tokens protected, never as typed.
  const jiraConfig = JSON.parse(fs.readFileSync(path.join(data, "jira-config.json"), "utf8"));
  assert.equal(jiraConfig.site, jiraOrigin);
  assert.equal(jiraConfig.email, EMAIL);
  assert.ok(typeof jiraConfig.token === "string" && jiraConfig.token.length > 0 && jiraConfig.token !== JIRA_TOKEN);
  const gitlabConfig = JSON.parse(fs.readFileSync(path.join(data, "gitlab-config.json"), "utf8"));
  assert.equal(gitlabConfig.url, gitlabOrigin);
  assert.ok(typeof gitlabConfig.token === "string" && gitlabConfig.token.length > 0 && gitlabConfig.token !== GITLAB_TOKEN);
  assert.equal(fs.existsSync(path.join(data, "linear-token")), false);
  assertNoTokenOnDisk();

  // The clients' lists answer through the page's bridge.
  const issues = await invokeIn(session, "jira_list_issues", { assignedToMe: false, state: "all", projectIds: [] });
  assert.ok(issues.ok, JSON.stringify(issues));
  assert.equal(issues.value.length, 1);
  assert.ok(JSON.stringify(issues.value).includes("Broken footer link"));
  for (const t of TOKENS) assert.ok(!JSON.stringify(issues.value).includes(t));
});

test("the Inbox loads Jira's, Linear's and GitLab's items from their servers, one tab per connected source", async () => {
  await page("document.querySelector('[data-settings-view] .settings-back, [data-settings-view] [aria-label=\"Close settings\"]')?.click(); window.__orvexWorkspace.root.views.closeSettings?.()");
  await page(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Inbox'))`), { what: "the new-tab menu's Inbox" });
  await page(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Inbox')).click()`);
  await waitFor(() => page(`return ['Linear', 'Jira', 'GitLab'].every((n) => [...document.querySelectorAll('[role=tablist][aria-label="Inbox sources"] [role=tab]')].some((t) => t.textContent === n))`), { what: "the connected sources' tabs", timeoutMs: 30000 });
  const tabOf = (name) => `[...document.querySelectorAll('[role=tablist][aria-label="Inbox sources"] [role=tab]')].find((t) => t.textContent === '${name}')`;
  await page(`${tabOf("Jira")}.click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('.inbox-row')].some((r) => r.getAttribute('aria-label').includes('WEB-7: Broken footer link'))`), { what: "Jira's issue in the Inbox", timeoutMs: 30000 });
  await page(`document.querySelector('.inbox-row').click()`);
  await waitFor(() => page(`return (document.querySelector('.inbox-detail')?.textContent ?? '').includes("The footer's privacy link points to a removed page.") && document.querySelector('.inbox-detail').textContent.includes('Seen on the pricing page too.')`), { what: "the Jira issue's description and comment", timeoutMs: 30000 });
  await shot("trackers-inbox-jira", 300);
  await page(`${tabOf("Linear")}.click()`);
  await waitFor(() => page(`return [...document.querySelectorAll('.inbox-row')].some((r) => r.getAttribute('aria-label').includes('ENG-12: Flaky sign-in on slow networks'))`), { what: "Linear's issue in the Inbox", timeoutMs: 30000 });
  assert.match(await page(`return document.querySelector('.inbox-row').innerText`), /Engineering/);
  assert.ok(seen.linear.some((r) => r.body.includes("InboxIssues") && r.auth === LINEAR_KEY));
  assert.ok(seen.jira.some((r) => r.url.startsWith("/rest/api/3/search/jql")));
  await shot("trackers-inbox-linear", 300);
  // The filter menu names Linear's teams from the server.
  await page(`document.querySelector('button[aria-label="Filter inbox"]').click()`);
  await waitFor(() => page(`return ['Engineering', 'Design'].every((n) => [...document.querySelectorAll('[role=menu][aria-label="Filter inbox"] [role=menuitemcheckbox]')].some((b) => b.textContent === n))`), { what: "Linear's teams in the filter menu", timeoutMs: 20000 });
  await shot("trackers-inbox-linear-filters", 200);
  await page(`document.querySelector('button[aria-label="Filter inbox"]').click()`);
  // GitLab: the open project's remote is on the connected server, so its
  // merge request and issue are listed under it, newest first.
  await page(`${tabOf("GitLab")}.click()`);
  await waitFor(() => page(`return document.querySelectorAll('.inbox-row').length === 2`), { what: "GitLab's merge request and issue in the Inbox", timeoutMs: 30000 });
  const gitlabRows = await page(`return [...document.querySelectorAll('.inbox-row')].map((r) => r.getAttribute('aria-label') + ' | ' + r.innerText)`);
  assert.match(gitlabRows[0], /Checkout button hidden on small screens/);
  assert.match(gitlabRows[1], /Cache the cart totals/);
  assert.match(gitlabRows[1], /perf/);
  assert.ok(seen.gitlab.some((r) => r.url.startsWith("/api/v4/projects/acme%2Fshop/merge_requests?state=")), `GitLab was asked: ${seen.gitlab.map((r) => r.url).join(", ")}`);
  await shot("trackers-inbox-gitlab", 300);
  await page(`[...document.querySelectorAll('.inbox-row')].find((r) => r.getAttribute('aria-label').includes('Checkout button')).click()`);
  await waitFor(() => page(`return (document.querySelector('.inbox-detail')?.textContent ?? '').includes('button is cut off') && document.querySelector('.inbox-detail').textContent.includes('Also on the order page.')`), { what: "the GitLab issue's description and note", timeoutMs: 30000 });
  await shot("trackers-inbox-gitlab-issue", 300);
  await assertNoTokenInPage();
  await page(`document.querySelector('.inbox-back')?.click()`);
});

test("a restarted program finds all three connected; GitLab disconnected keeps its address and drops its token", async () => {
  await session.close();
  await waitFor(() => programPids().length === 0, { what: "the program to end", timeoutMs: 30000 });
  session = await openProgram(WORKSPACE, { scriptMs: 30000 });
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'inbox' })");
  await waitFor(async () => (await sectionShown()) === "inbox", { what: "the Inbox page" });
  await waitFor(async () => (await blockText("jira") ?? "").includes("Website"), { what: "Jira connected after the restart" });
  await waitFor(async () => (await blockText("linear") ?? "").includes("Engineering"), { what: "Linear connected after the restart" });
  await waitFor(() => enabled("gitlab", "Disconnect"), { what: "GitLab connected after the restart" });
  assert.ok((await blockText("jira")).includes(EMAIL));

  await showBlock("gitlab");
  await clickButton("gitlab", "Disconnect");
  await waitFor(() => page(`return !!document.querySelector('[aria-label="GitLab access token"]')`), { what: "GitLab's form back" });
  assert.equal(await page(`return document.querySelector('[aria-label="GitLab URL"]').value`), gitlabOrigin);
  assert.equal(await enabled("gitlab", "Connect"), false);
  assert.equal((await invokeIn(session, "gitlab_status")).value?.connected, false);
  const gitlabFile = path.join(data, "gitlab-config.json");
  if (fs.existsSync(gitlabFile)) assert.equal(JSON.parse(fs.readFileSync(gitlabFile, "utf8")).token ?? "", "");
  // The other two stay connected.
  assert.ok(await enabled("jira", "Disconnect"));
  assert.ok(await enabled("linear", "Disconnect"));
  await assertNoTokenInPage();
  await shot("trackers-gitlab-disconnected");
});
