// GitHub in the real program through a stand-in `gh` first on the tool search
// path (the user's login shell puts it there) and a project served by a real
// git daemon: the Inbox settings page with the connection row, the star
// prompt above Settings in both sidebar layouts, a "PR #12" named in a
// folder whose remote gh names, and the changes panel's commit → push →
// pull request created → its address opened in the browser (a recording
// handler of https addresses).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { serveWidgets } from "./served_repo.mjs";
import { blankChatWorkspace, E2E_WORK, openProgram, openWithWorkspace, pressX11Keys, shot, sql, waitFor } from "./webdriver.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const work = E2E_WORK;
const home = process.env.ORVEX_E2E_HOME;
const root = path.join(work, "github-e2e");
const served = path.join(root, "served");
const repo = path.join(root, "widgets");
const plain = path.join(root, "plain");
const log = path.join(root, "gh-log");
const ghBin = path.join(home, "e2e-gh-bin");
const profile = path.join(home, ".profile");
const desktop = path.join(work, "data", "applications", "orvex-e2e-browser.desktop");
const mimeapps = path.join(work, "config", "mimeapps.list");
const opened = path.join(log, "opened");
const modelPort = Number(process.env.ORVEX_E2E_MODEL_PORT);
const claude = path.join(process.env.ORVEX_AGENT_CLI_PREFIX ?? "/nonexistent", "node_modules", ".bin", "claude");
const skipPr = !fs.existsSync(claude) ? "the real claude is not installed (scripts/install-agent-clis)" : !modelPort ? "no model port" : false;
const PR_REPLY = '{"title":"Add the login form","body":"Adds the form."}';

let session;
let daemon;
let fakeClaude;

const git = (cwd, ...args) => execFileSync("git", ["-C", cwd, ...args], { encoding: "utf8" });
const page = (script, args = []) => session.execute(script, args);
const WORKSPACE = ["!!window.__orvexWorkspace && !!window.__orvexGithub && !!document.querySelector('.changes-commit-box') && !document.getElementById('boot-splash')", "the workspace with its changes panel"];
const INSET = ["!!window.__orvexWorkspace && !!window.__orvexGithub && !!document.querySelector('.sidebar-settings-row') && !document.getElementById('boot-splash')", "the inset workspace"];

// The stand-in gh: signed in, names acme/widgets for folders whose remote is
// the served widgets repository, creates pull request 7 and lists it after.
const GH = `#!/bin/sh
log='${log}'
printf '%s\\n' "$*" >> "$log/calls"
case "$1 $2" in
  "auth status") exit 0 ;;
  "repo view")
    if git remote -v 2>/dev/null | grep -q 'acme/widgets'; then echo '{"nameWithOwner":"acme/widgets"}'; exit 0; fi
    echo 'none of the git remotes configured for this repository point to a known GitHub host' >&2; exit 1 ;;
  "pr create")
    printf '%s' "$4" > "$log/title"; cat "$6" > "$log/body"; printf '%s %s' "$8" "\${10}" > "$log/branches"
    touch "$log/created"; echo 'https://github.com/acme/widgets/pull/7' ;;
  "pr list")
    if [ -f "$log/created" ]; then echo '[{"number":7,"title":"Add the login form","url":"https://github.com/acme/widgets/pull/7","state":"OPEN"}]'; else echo '[]'; fi ;;
  *) echo "gh: unexpected $*" >&2; exit 1 ;;
esac
`;

before(async () => {
  fs.rmSync(root, { recursive: true, force: true });
  fs.mkdirSync(log, { recursive: true });
  fs.mkdirSync(ghBin, { recursive: true });
  fs.writeFileSync(path.join(ghBin, "gh"), GH, { mode: 0o755 });
  fs.writeFileSync(profile, `[ -d "$HOME/e2e-gh-bin" ] && PATH="$HOME/e2e-gh-bin:$PATH"\n`);
  // https addresses open in a recording "browser".
  const recorder = path.join(root, "record-url");
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.dirname(desktop), { recursive: true });
  fs.writeFileSync(desktop, `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n`);
  fs.mkdirSync(path.dirname(mimeapps), { recursive: true });
  fs.writeFileSync(mimeapps, "[Default Applications]\nx-scheme-handler/https=orvex-e2e-browser.desktop\nx-scheme-handler/http=orvex-e2e-browser.desktop\n");

  // acme/widgets served by a git daemon; the project is its clone on a feature branch.
  ({ daemon } = await serveWidgets(root, repo));
  fs.mkdirSync(plain, { recursive: true });
  git(plain, "init", "-q");

  if (!skipPr) {
    const lastText = (messages) => contentTexts(messages?.at(-1)?.content).join("\n");
    const reply = (q) => ({ id: "msg_pr", deltas: [lastText(q.messages).includes("Return a JSON object with keys: title, body.") ? PR_REPLY : "ok"] });
    fakeClaude = await startFakeAnthropic(reply, { port: modelPort, toolless: reply });
  }
  // The database exists once the program ran.
  session = await openWithWorkspace(blankChatWorkspace("s-gh", repo, { model: "", title: "GitHub" }), WORKSPACE, { scriptMs: 60000, forgetInFlight: true });
});

after(async () => {
  if (session) {
    await page("localStorage.removeItem('orvex.insetLayout'); localStorage.removeItem('orvex.githubStarPrompt.dismissed.v1')").catch(() => {});
    await session.close();
  }
  if (fakeClaude) await fakeClaude.close();
  if (daemon) daemon.kill();
  for (const file of [profile, desktop, mimeapps]) fs.rmSync(file, { force: true });
  fs.rmSync(ghBin, { recursive: true, force: true });
});

const sectionShown = () => page("return document.querySelector('[data-settings-view]')?.getAttribute('data-section') ?? null");

test("the Inbox settings page: the side panel switch, the sources and the GitHub connection", async () => {
  await page("window.__orvexWorkspace.root.views.openSettings({ section: 'inbox' })");
  await waitFor(async () => (await sectionShown()) === "inbox", { what: "the Inbox page" });
  await waitFor(() => page("return document.querySelector('.github-connection-status')?.textContent === 'Connected'"), { what: "the connection row's answer" });
  const text = await page("return document.querySelector('[data-settings-scroll]').innerText");
  for (const heading of ["Side panel", "Show Inbox in the side panel", "Project notifications", "GitHub", "GitLab", "ADO", "Jira", "Linear"]) assert.ok(text.includes(heading), heading);
  assert.match(text, /GitHub CLI is installed and authenticated\. Orvex uses it for GitHub inbox items\./);
  await page("document.querySelector('[role=switch][aria-label=\"Show Inbox in the side panel\"]').click()");
  assert.equal(await page("return localStorage.getItem('orvex.inbox.sidebarTab.v1')"), "1");
  await page("document.querySelector('[role=switch][aria-label=\"Show Inbox in the side panel\"]').click()");
  await new Promise((r) => setTimeout(r, 250));
  await shot("github-inbox-settings");
  assert.ok(fs.readFileSync(path.join(log, "calls"), "utf8").includes("auth status --active --hostname github.com"));
  pressX11Keys(["Escape"], { delay: 12 });
  await waitFor(async () => (await sectionShown()) === null, { what: "the settings closed" });
});

const promptAboveSettings = () =>
  page(`const prompt = document.querySelector('[data-github-star-prompt]');
        const settings = prompt && prompt.nextElementSibling;
        return !!settings && settings.matches('.sidebar-settings-row, .project-rail-settings') && settings.textContent.includes('Settings') &&
          prompt.getBoundingClientRect().bottom <= settings.getBoundingClientRect().top + 1;`);

test("a build without its own repository never shows the star prompt; shown, it sits above Settings and is dismissed for good", async () => {
  await waitFor(async () => (await page("return window.__orvexGithub.starPrompt()")) === "hidden", { what: "the first star status: hidden" });
  assert.equal(await page("return !!document.querySelector('[data-github-star-prompt]')"), false);
  await page("window.__orvexGithub.setStarPrompt('visible')");
  await waitFor(promptAboveSettings, { what: "the prompt above Settings" });
  await new Promise((r) => setTimeout(r, 250));
  await shot("github-star-prompt");
  await page("document.querySelector('[aria-label=\"Dismiss GitHub star prompt\"]').click()");
  await waitFor(() => page("return !document.querySelector('[data-github-star-prompt]')"), { what: "the prompt gone" });
  assert.equal(await page("return localStorage.getItem('orvex.githubStarPrompt.dismissed.v1')"), "1");
  await page("localStorage.removeItem('orvex.githubStarPrompt.dismissed.v1')");
});

test("\"PR #12\" in a folder whose remote gh names gives its address; in another folder nothing", async () => {
  const resolve = (text, cwd) =>
    session.executeAsync("const [t, c, done] = arguments; window.__orvexGithub.resolveWorkItem(t, c).then(done, (e) => done(String(e)))", [text, cwd]);
  assert.equal((await resolve("please review PR #12", repo))?.url, "https://github.com/acme/widgets/pull/12");
  assert.equal(await resolve("please review PR #12", plain), null);
});

test("commit, push and create a pull request from the changes panel; its address opens", { skip: skipPr }, async () => {
  fs.writeFileSync(path.join(repo, "login.txt"), "login form\n");
  git(repo, "add", "login.txt");
  await waitFor(() => page("return !!document.querySelector('[data-change-group=\"staged\"] [data-changed-file=\"login.txt\"]')"), { what: "the staged file" });
  await session.click(".changes-commit-message");
  await session.typeKeys("Add the login form");
  await session.click('[aria-label="Commit options"]');
  await waitFor(() => page("return !!document.querySelector('[role=\"menuitem\"][aria-label=\"Commit, Push & Create PR\"]:not([aria-disabled])')"), { what: "the menu item" });
  await session.click('[role="menuitem"][aria-label="Commit, Push & Create PR"]');
  await waitFor(() => fs.existsSync(opened), { what: "the pull request's address opened", timeoutMs: 60000 });
  assert.equal(fs.readFileSync(opened, "utf8").trim(), "https://github.com/acme/widgets/pull/7");
  assert.equal(git(path.join(served, "acme", "widgets.git"), "log", "-1", "--format=%s", "feature/login").trim(), "Add the login form");
  assert.equal(fs.readFileSync(path.join(log, "title"), "utf8"), "Add the login form");
  assert.ok(fs.readFileSync(path.join(log, "body"), "utf8").trim().length > 0);
  assert.equal(fs.readFileSync(path.join(log, "branches"), "utf8"), "main feature/login");
  // The created pull request is remembered as the user's own action.
  const actions = await page("return window.__orvexGithub.ownActions()");
  assert.ok(actions.some((a) => a.provider === "github" && a.kind === "pr" && a.number === 7 && a.projectPath === repo), JSON.stringify(actions));
  // The panel reads the new pull request's status.
  await waitFor(() => page("return (document.querySelector('.changes-remote-actions')?.textContent ?? '').includes('View PR #7')"), { what: "View PR #7" });
  await new Promise((r) => setTimeout(r, 250));
  await shot("github-pr-created");
});

test("the star prompt sits above Settings in the inset layout too", async () => {
  await page("localStorage.setItem('orvex.insetLayout', '1')");
  await session.close();
  session = await openProgram(INSET, { scriptMs: 60000 });
  assert.equal(await page("return !!document.querySelector('.inset-sidebar')"), true);
  await page("window.__orvexGithub.setStarPrompt('visible')");
  await waitFor(promptAboveSettings, { what: "the prompt above Settings in the inset layout" });
  await new Promise((r) => setTimeout(r, 250));
  await shot("github-star-prompt-inset");
});
