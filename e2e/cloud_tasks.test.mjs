// A cloud task launched in another window reaches the main window as
// "provider-cloud-launch-outcome" and opens its task dialog there; a wrong
// host is ignored; retry saving stores an unsaved record. A new Codex chat's
// composer starts a cloud task through a stand-in Codex CLI (the cloud is
// out of reach here): the work-in picker, the launch panel, its checks, the
// stored record and the remembered environment.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { blankChatWorkspace, showComposerControl, closeForgetting, invokeIn, KEY, openWithWorkspace, shot, waitFor } from "./webdriver.mjs";

let session;
let repo;
let fakeCodex;
const CHAT = "cloud-composer-chat";
const COMPOSER = `[data-composer="${CHAT}"]`;

before(async () => {
  repo = realpathSync(mkdtempSync(join(process.env.ORVEX_E2E_HOME ?? "/tmp", "cloud-")));
  const git = (...args) => execFileSync("git", ["-C", repo, ...args], { stdio: "ignore" });
  git("init", "-q");
  writeFileSync(join(repo, "a.txt"), "one\n");
  git("add", ".");
  git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "one");
  writeFileSync(join(repo, "a.txt"), "two\n");
  // A stand-in Codex: the cloud help of the real one, and a launch that prints its task as JSON
  // after writing down the arguments it got.
  mkdirSync(join(repo, ".git", "tools"));
  fakeCodex = join(repo, ".git", "tools", "codex");
  writeFileSync(
    fakeCodex,
    `#!/bin/sh
if [ "$1" = "--version" ]; then echo "codex-cli 0.99.0"; exit 0; fi
if [ "$1" = "--help" ]; then printf 'Usage: codex [OPTIONS] [PROMPT]\\n\\nCommands:\\n  exec   Run Codex non-interactively\\n  cloud  Browse tasks from Codex Cloud\\n'; exit 0; fi
if [ "$1" = "cloud" ] && [ "$2" = "--help" ]; then printf 'Commands:\\n  exec    Submit a new task\\n  status  Show a task\\n  list    List tasks\\n  diff    Show a diff\\n  apply   Apply a diff\\n'; exit 0; fi
if [ "$1" = "cloud" ] && [ "$2" = "exec" ]; then printf '%s\\n' "$@" > '${repo}/.git/launch-args'; echo 'Submitting task'; echo '{"task_id":"task_composer_1","url":"https://chatgpt.com/codex/tasks/task_composer_1"}'; exit 0; fi
exit 2
`,
    { mode: 0o755 },
  );
  session = await openWithWorkspace(
    blankChatWorkspace(CHAT, repo, { harness: "codex", model: "codex:gpt-5.1-codex" }),
    [`!!document.querySelector('${COMPOSER}') && !document.getElementById('boot-splash')`, "the composer"],
  );
});

after(async () => {
  if (!session) return;
  // The stand-in CLI and the remembered environment stay out of later test files.
  await session
    .execute(`localStorage.removeItem("orvex.providerBinaryPaths.v1"); localStorage.removeItem("orvex.cloudEnvironment.codex")`)
    .catch(() => undefined);
  await closeForgetting(session, [CHAT]);
});

const record = (over = {}) => ({
  provider: "codex",
  id: "task_e2e_1",
  url: "https://chatgpt.com/codex/tasks/task_e2e_1",
  cwd: repo,
  providerAccountId: "default",
  environmentId: "env-e2e",
  branch: null,
  createdAt: 1767000000000,
  ...over,
});

const dialogText = () => session.execute(`return document.querySelector("[data-cloud-task-dialog]")?.innerText ?? ""`);

test("an outcome from another window opens the task dialog; a wrong host is ignored", async () => {
  const sent = await invokeIn(session, "plugin:event|emit", { event: "provider-cloud-launch-outcome", payload: { kind: "launched", record: record({ url: "https://claude.ai/code/x" }) } });
  assert.ok(sent.ok, JSON.stringify(sent.error));
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await dialogText(), "");

  const unsaved = { kind: "unsaved", record: record(), message: "Cloud session task_e2e_1 started, but Orvex could not save it: Session store is locked" };
  assert.ok((await invokeIn(session, "plugin:event|emit", { event: "provider-cloud-launch-outcome", payload: unsaved })).ok);
  await waitFor(async () => (await dialogText()).includes("Codex cloud task"), { what: "the task dialog" });
  const text = await dialogText();
  for (const part of ["task_e2e_1", "Runs on Codex's servers", "Orvex could not save its record", "Retry saving", "env-e2e", "Open in browser", "Copy link", "Copy ID"])
    assert.ok(text.includes(part), `${part} missing in: ${text}`);
  await waitFor(async () => !(await dialogText()).includes("Checking what this Codex CLI supports"), { what: "the probe", timeoutMs: 30000 });
  await shot("cloud-task-dialog");

  // Retry saving keeps the record and hides the alert.
  await session.execute(`[...document.querySelectorAll("[data-cloud-task-dialog] button")].find((b) => b.textContent === "Retry saving").click()`);
  await waitFor(async () => !(await dialogText()).includes("Retry saving"), { what: "the saved record" });
  const listed = await invokeIn(session, "provider_cloud_list", { provider: "codex" });
  assert.ok(listed.ok && listed.value.some((r) => r.id === "task_e2e_1"), JSON.stringify(listed));
});

const inPage = (script, args = []) => session.execute(script, args);
const panelText = () => inPage(`return document.querySelector("[data-cloud-launch-panel]")?.innerText ?? ""`);
const closeDialog = () => inPage(`[...document.querySelectorAll("[data-cloud-task-dialog] button")].find((b) => /^Close/.test(b.getAttribute("aria-label") ?? b.textContent))?.click()`);

test("a new Codex chat starts a cloud task from its composer", async () => {
  await closeDialog();
  await inPage(`localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify({ codex: arguments[0] })); localStorage.removeItem("orvex.cloudEnvironment.codex");`, [fakeCodex]);
  await showComposerControl(session, COMPOSER, "[data-work-in]");
  assert.equal(await inPage(`return document.querySelector(arguments[0]).getAttribute("aria-label")`, [`${COMPOSER} [data-work-in]`]), "Work in This computer");
  await session.click(`${COMPOSER} [data-work-in]`);
  await waitFor(() => inPage(`return !!document.querySelector('[data-work-in-option="cloud"]')`), { what: "the work-in options" });
  const options = await inPage(`return [...document.querySelectorAll("[data-work-in-option]")].map((e) => e.innerText.replace(/\\s+/g, " ").trim())`);
  assert.deepEqual(options, ["This computer Runs here, in this project", "Cloud Runs in the provider's cloud"]);
  await new Promise((r) => setTimeout(r, 300));
  await shot("cloud-work-in-picker");
  await session.click('[data-work-in-option="cloud"]');
  await waitFor(async () => (await panelText()).includes("Your prompt starts a Codex cloud task from this project."), { what: "the launch panel" });
  assert.equal(await inPage(`return localStorage.getItem(arguments[0])`, [`orvex.draftExecution.${CHAT}:codex:${repo}`]), "cloud");

  // Without an environment the launch is refused and nothing runs.
  await session.click(`${COMPOSER} [data-composer-input]`);
  await session.typeKeys("Fix the login page");
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await panelText()).includes("Enter your Codex cloud environment ID. Codex needs one to start a cloud task."), { what: "the refusal" });
  assert.equal(await inPage(`return document.querySelector(arguments[0]).value`, [`${COMPOSER} [data-composer-input]`]), "Fix the login page");
  await shot("cloud-launch-panel-refused");

  await session.click("[data-cloud-environment]");
  await session.typeKeys("env-main");
  await session.click("[data-cloud-branch]");
  await session.typeKeys("topic");
  await session.click(`${COMPOSER} [data-composer-input]`);
  await session.typeKeys(KEY.enter);
  await waitFor(async () => (await dialogText()).includes("task_composer_1"), { what: "the task dialog of the launched task", timeoutMs: 30000 });
  assert.deepEqual(readFileSync(join(repo, ".git", "launch-args"), "utf8").trim().split("\n"), ["cloud", "exec", "--env", "env-main", "--branch", "topic", "--", "Fix the login page"]);
  const listed = await invokeIn(session, "provider_cloud_list", { provider: "codex" });
  const stored = listed.value.find((r) => r.id === "task_composer_1");
  assert.equal(stored?.url, "https://chatgpt.com/codex/tasks/task_composer_1");
  assert.equal(stored?.environmentId, "env-main");
  assert.equal(stored?.branch, "topic");
  assert.equal(stored?.cwd, repo);
  // The composer is back on this computer with an empty prompt; the environment is remembered.
  assert.equal(await inPage(`return document.querySelector(arguments[0]).value`, [`${COMPOSER} [data-composer-input]`]), "");
  await showComposerControl(session, COMPOSER, "[data-work-in]");
  assert.equal(await inPage(`return document.querySelector(arguments[0]).getAttribute("aria-label")`, [`${COMPOSER} [data-work-in]`]), "Work in This computer");
  assert.equal(await inPage(`return localStorage.getItem("orvex.cloudEnvironment.codex")`), "env-main");
  await waitFor(async () => !(await dialogText()).includes("Checking what this Codex CLI supports"), { what: "the probe", timeoutMs: 30000 });
  await shot("cloud-launched-dialog");
  await closeDialog();
  await session.click(`${COMPOSER} [data-work-in]`);
  await waitFor(() => inPage(`return !!document.querySelector('[data-work-in-option="cloud"]')`), { what: "the work-in options" });
  await session.click('[data-work-in-option="cloud"]');
  await waitFor(async () => (await inPage(`return document.querySelector("[data-cloud-environment]")?.value`)) === "env-main", { what: "the remembered environment" });
});
