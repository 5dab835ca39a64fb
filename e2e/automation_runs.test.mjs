// An automation run carried out by the real program and the real Claude Code
// (offline, against its loopback model server): Run now in the Automations
// view makes a new session in a fresh worktree from HEAD, sends the prompt,
// and the run goes from pending through running to succeeded.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { AGENT_MODEL_PORT, E2E_WORK, NO_CLAUDE_AND_CODEX, invokeIn, openProgram, shot, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const skip = NO_CLAUDE_AND_CODEX;
const project = path.join(E2E_WORK, "automation-runs-project");
const view = `document.querySelector('[data-surface="automations"] section[aria-label="Automations"]')`;
let session;
let fake;

const call = async (name, args) => {
  const r = await invokeIn(session, name, args);
  if (!r.ok) throw new Error(`${name}: ${JSON.stringify(r.error)}`);
  return r.value;
};

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(() => ({ id: "msg_automation", deltas: ["Tidied", " the README."] }), { port: AGENT_MODEL_PORT });
  fs.rmSync(project, { recursive: true, force: true });
  fs.mkdirSync(project, { recursive: true });
  execFileSync("git", ["init", "-q", "-b", "main", project]);
  fs.writeFileSync(path.join(project, "README.md"), "# Runs\n");
  execFileSync("git", ["-C", project, "add", "."]);
  execFileSync("git", ["-C", project, "-c", "user.name=e2e", "-c", "user.email=e2e@example.com", "commit", "-qm", "start"]);
  session = await openProgram();
  await session.windowRect({ width: 1280, height: 820 });
});

after(async () => {
  await session?.close();
  await fake?.close();
});

test("Run now carries the stored automation out in a new session in a fresh worktree", { skip }, async () => {
  const now = Date.now();
  const saved = await call("automations_upsert", {
    automation: {
      id: "e2e-nightly",
      name: "Nightly tidy",
      prompt: "Tidy the README.",
      harness: "claude",
      model: "claude:sonnet-4.6",
      modelSettings: {},
      cwd: project,
      workspaceMode: "worktree",
      worktreeCwd: "",
      sessionFolderId: "",
      reuseSession: false,
      operatorMode: false,
      runtimeMode: "full-access",
      triggerKind: "time",
      triggerEvent: "",
      triggers: [],
      scheduleKind: "weekdays",
      minute: 0,
      time: "09:00",
      dayOfWeek: 1,
      cron: "0 21 * * *",
      missedRunGraceMinutes: 720,
      enabled: true,
      nextRunAt: now + 31_536_000_000,
    },
  });
  assert.equal(saved.id, "e2e-nightly");
  await session.execute(`window.dispatchEvent(new Event("orvex:automations-local-changed"))`);
  await session.execute(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => session.execute(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Automations'))`), { what: "the new-tab menu" });
  await session.execute(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Automations')).click()`);
  await waitFor(() => session.execute(`return !!${view}?.querySelector('button[aria-label="Open Nightly tidy"]')`), { what: "the automation's card", timeoutMs: 20000 });
  await session.execute(`${view}.querySelector('button[aria-label="Open Nightly tidy"]').click()`);
  await waitFor(() => session.execute(`return [...${view}.querySelectorAll('button')].some((b) => b.textContent.includes('Run now'))`), { what: "Run now" });
  await session.execute(`[...${view}.querySelectorAll('button')].find((b) => b.textContent.includes('Run now')).click()`);

  const runs = () => call("automation_runs_list", { automationId: "e2e-nightly" });
  await waitFor(async () => (await runs()).some((r) => r.status === "succeeded"), { what: "the run succeeded", timeoutMs: 90000 });
  const [run] = await runs();
  assert.equal(run.trigger, "manual");
  assert.equal(run.error, undefined);
  assert.ok(run.startedAt >= run.createdAt && run.completedAt >= run.startedAt);
  const made = await session.execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [run.sessionId]);
  assert.equal(made.title, "Claude Code · Nightly tidy");
  assert.equal(made.automationId, "e2e-nightly");
  assert.ok(made.worktreeCwd, "the session works in a worktree");
  const worktrees = execFileSync("git", ["-C", project, "worktree", "list"], { encoding: "utf8" });
  assert.ok(worktrees.split("\n").some((l) => fs.realpathSync(l.split(/\s+/)[0] || "/") === fs.realpathSync(made.worktreeCwd)), worktrees);
  await shot("automation-run-session", 300);
});
