// Azure DevOps on the Inbox settings page of the real program, connected as
// a person would through its "ADO" block to a loopback Azure DevOps Server
// collection that speaks HTTP/2 over TLS as the service does (a certificate
// made for this run, trusted through "tracker-endpoints.json"). A refused token shows its message in red, the
// stored URL shows once connected, the token reaches the server but never the
// page nor a file in the clear, and the folder's items list through the bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http2 from "node:http2";
import path from "node:path";
import { E2E_WORK, invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";

const root = path.join(E2E_WORK, "trackers-azure-e2e");
const data = path.join(E2E_WORK, "data", "com.orvex.desktop");
const endpoints = path.join(data, "tracker-endpoints.json");
const config = path.join(data, "azure-devops-config.json");
const TOKEN = "ado-pat-R4nd0mXy9";
const COLLECTION = "/tfs/DefaultCollection";

let session;
let server;
let origin;
const seen = [];

const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !document.getElementById('boot-splash')", "the workspace"];
const settle = () => new Promise((r) => setTimeout(r, 250));
const reply = (res, status, body) => {
  res.writeHead(status, { "content-type": "application/json" });
  res.end(JSON.stringify(body));
};

// The collection's REST interface: the connection data, a WIQL query, the
// work items it names and the repository's pull requests.
function collection(req, res) {
  let body = "";
  req.on("data", (c) => (body += c));
  req.on("end", () => {
    seen.push({ method: req.method, url: req.url, auth: req.headers.authorization, agent: req.headers["user-agent"], version: req.httpVersion, body });
    if (req.headers.authorization !== "Basic " + Buffer.from(":" + TOKEN).toString("base64")) return reply(res, 401, { message: "TF400813: not authorized" });
    const url = new URL(req.url, origin);
    if (url.pathname === `${COLLECTION}/_apis/connectionData`) return reply(res, 200, { authenticatedUser: { id: "6f2e1d0c-user", providerDisplayName: "Ann" } });
    if (url.pathname === `${COLLECTION}/_apis/wit/wiql`) return reply(res, 200, { workItems: [{ id: 42 }] });
    if (url.pathname === `${COLLECTION}/_apis/wit/workitems`)
      return reply(res, 200, { value: [{ id: 42, fields: { "System.Title": "Broken footer link", "System.State": "Active", "System.TeamProject": "Project", "System.ChangedDate": "2026-12-01T10:00:00Z", "System.Tags": "ui; web" } }] });
    if (url.pathname === `${COLLECTION}/Project/_apis/git/repositories/Repo/pullrequests`)
      return reply(res, 200, { value: [{ pullRequestId: 7, title: "Fix the footer", status: "active", creationDate: "2026-12-02T09:00:00Z", createdBy: { displayName: "Ann" } }] });
    reply(res, 404, { message: "no such resource" });
  });
}

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(root, { recursive: true });
  const cert = path.join(root, "cert.pem");
  const key = path.join(root, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", key, "-out", cert], { stdio: "ignore" });
  server = http2.createSecureServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, collection);
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `https://127.0.0.1:${server.address().port}`;
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(endpoints, JSON.stringify({ caBundle: cert }));
  const repo = path.join(root, "app");
  fs.mkdirSync(repo);
  execFileSync("git", ["init", "-q"], { cwd: repo });
  execFileSync("git", ["remote", "add", "origin", `${origin}${COLLECTION}/Project/_git/Repo`], { cwd: repo });
  session = await openProgram(WORKSPACE, { scriptMs: 30000 });
});

after(async () => {
  if (session) {
    await invokeIn(session, "azure_devops_set_config", { url: "myorg", token: "" }).catch(() => {});
    await session.close();
  }
  server?.close();
  fs.rmSync(endpoints, { force: true });
});

const BLOCK = '[data-tracker="azuredevops"]';
const blockText = () => page(`return document.querySelector('${BLOCK}')?.innerText ?? null`);
const sectionShown = () => page("return document.querySelector('[data-settings-view]')?.getAttribute('data-section') ?? null");
const showBlock = async () => {
  await page(`document.querySelector('${BLOCK}').closest('section').scrollIntoView({ block: 'center' })`);
  await settle();
};
const button = (label) => page(
  `const b = [...document.querySelectorAll('${BLOCK} button')].find((b) => b.textContent.trim() === arguments[0]);
   if (!b) return null; b.setAttribute('data-e2e-button', arguments[0]); return b.disabled ? 'disabled' : '${BLOCK} [data-e2e-button="' + arguments[0] + '"]';`, [label]);
const replaceText = async (css, text) => {
  await session.click(css);
  await page(`document.querySelector(${JSON.stringify(css)}).select()`);
  await session.typeKeys(text);
  await waitFor(() => page(`return document.querySelector(${JSON.stringify(css)}).value === arguments[0]`, [text]), { what: `${css} typed` });
};
const URL_FIELD = '[aria-label="Azure DevOps organization URL"]';
const TOKEN_FIELD = '[aria-label="Azure DevOps personal access token"]';

test("Settings → Inbox → ADO: the example URL unconnected, a refused token in red, then the stored collection connected and its items listed", async () => {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'inbox' })");
  await waitFor(async () => (await sectionShown()) === "inbox", { what: "the Inbox page" });
  await waitFor(() => page(`return !!document.querySelector('${BLOCK}')`), { what: "the ADO block" });
  await showBlock();
  const heading = await page(`return document.querySelector('${BLOCK}').closest('section').innerText`);
  assert.match(heading, /ADO[\s\S]*Pull requests and Boards work items from your ADO organization\./);
  assert.match(await blockText(), /Connect your ADO organization with a personal access token/);
  assert.equal(await page(`return document.querySelector('${URL_FIELD}').value`), "https://dev.azure.com/myorg");
  assert.equal(await button("Connect"), "disabled");
  await shot("ado-disconnected");

  // The collection's address as a person copies it from a repository page.
  await replaceText(URL_FIELD, `${origin}${COLLECTION}/Project/_git/Repo`);
  await replaceText(TOKEN_FIELD, "wrong-token");
  await session.click(await waitFor(async () => { const b = await button("Connect"); return b !== "disabled" && b; }, { what: "Connect enabled" }));
  await waitFor(async () => (await blockText()).includes("Azure DevOps personal access token is invalid or lacks permission"), { what: "the refused token's message", timeoutMs: 20000 });
  const color = await page(`const e = [...document.querySelectorAll('${BLOCK} *')].find((e) => e.children.length === 0 && e.textContent.includes('lacks permission'));
    const [r, g, b] = getComputedStyle(e).color.match(/\\d+/g).map(Number); return r > g + 40 && r > b + 40;`);
  assert.equal(color, true, "the failure is shown in red");
  assert.equal(await page(`return document.querySelector('${TOKEN_FIELD}').value`), "wrong-token");
  assert.equal(fs.existsSync(config), false);
  await shot("ado-refused");

  await replaceText(TOKEN_FIELD, TOKEN);
  await session.click(await button("Connect"));
  await waitFor(async () => { const b = await button("Disconnect"); return b && b !== "disabled"; }, { what: "ADO connected", timeoutMs: 20000 });
  assert.equal(await page(`return document.querySelector('${BLOCK} .tracker-url')?.textContent`), origin + COLLECTION);
  const check = seen.at(-1);
  assert.equal(check.url, `${COLLECTION}/_apis/connectionData?api-version=7.1-preview.1`);
  assert.equal(check.agent, "Orvex");
  assert.equal(check.version, "2.0");
  await shot("ado-connected");

  // The token reaches the server only; the file holds it protected.
  const everything = await page(`return [document.documentElement.outerHTML, document.body.innerText,
    ...[...document.querySelectorAll('input')].map((e) => e.value), ...Object.keys(localStorage).map((k) => localStorage.getItem(k))].join('\\n')`);
  assert.ok(!everything.includes(TOKEN), "the page holds the token");
  const stored = JSON.parse(fs.readFileSync(config, "utf8"));
  assert.equal(stored.url, origin + COLLECTION);
  assert.ok(typeof stored.token === "string" && stored.token.length > 0 && !stored.token.includes(TOKEN));
  assert.ok(!fs.readFileSync(config, "utf8").includes(TOKEN));

  // The folder's repository and its items, through the page's bridge.
  const cwd = path.join(root, "app");
  const repo = await invokeIn(session, "azure_devops_repo", { cwd });
  assert.deepEqual(repo, { ok: true, value: "Project/Repo" });
  const issues = await invokeIn(session, "azure_devops_list_work_items", { cwd, kind: "issue", assignedToMe: false, state: "open" });
  assert.ok(issues.ok, JSON.stringify(issues));
  assert.equal(issues.value[0].title, "Broken footer link");
  assert.deepEqual(issues.value[0].labels.map((l) => l.name), ["ui", "web"]);
  const prs = await invokeIn(session, "azure_devops_list_work_items", { cwd, kind: "pr", assignedToMe: false, state: "open" });
  assert.equal(prs.value[0].url, `${origin}${COLLECTION}/Project/_git/Repo/pullrequest/7`);
  const wiql = seen.find((r) => r.url.startsWith(`${COLLECTION}/_apis/wit/wiql`));
  assert.match(JSON.parse(wiql.body).query, /\[System\.TeamProject\] = 'Project'/);
});

test("a reopened Settings page shows the stored URL connected; Disconnect brings the form back and deletes the file", async () => {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'general' })");
  await waitFor(async () => (await sectionShown()) === "general", { what: "the General page" });
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'inbox' })");
  await waitFor(async () => (await page(`return document.querySelector('${BLOCK} .tracker-url')?.textContent ?? null`)) === origin + COLLECTION, { what: "the stored URL" });
  await showBlock();
  await session.click(await button("Disconnect"));
  await waitFor(() => page(`return !!document.querySelector('${TOKEN_FIELD}')`), { what: "the form back" });
  assert.equal(await page(`return document.querySelector('${URL_FIELD}').value`), origin + COLLECTION);
  assert.equal(fs.existsSync(config), false);
  const after = await invokeIn(session, "azure_devops_list_todos", { kind: "issue" });
  assert.equal(after.ok, false);
  assert.match(JSON.stringify(after), /Connect Azure DevOps in Settings/);
  await shot("ado-disconnected-again");
});
