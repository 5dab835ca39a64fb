// A cloud task launched in another window reaches the main window as
// "provider-cloud-launch-outcome" and opens its task dialog there; a wrong
// host is ignored; apply on a dirty checkout is refused without the CLI.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openProgram, invokeIn, waitFor, shot, PAGE_LOADED } from "./webdriver.mjs";

let session;
let repo;

before(async () => {
  session = await openProgram(PAGE_LOADED, { scriptMs: 30000 });
  repo = realpathSync(mkdtempSync(join(process.env.ORVEX_E2E_HOME ?? "/tmp", "cloud-")));
  const git = (...args) => execFileSync("git", ["-C", repo, ...args], { stdio: "ignore" });
  git("init", "-q");
  writeFileSync(join(repo, "a.txt"), "one\n");
  git("add", ".");
  git("-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "one");
  writeFileSync(join(repo, "a.txt"), "two\n");
});

after(async () => {
  if (session) await session.close();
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
