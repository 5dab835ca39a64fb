// An automation run carried out by the real program and the real Claude Code
// (offline, against its loopback model server): Run now in the Automations
// view makes a new session in a fresh worktree from HEAD, sends the prompt,
// and the run goes from pending through running to succeeded; a scheduled
// run that has come due is claimed and carried out by the window's own check,
// and the notification center tells of it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { AGENT_MODEL_PORT, E2E_WORK, NO_CLAUDE_AND_CODEX, invokeIn, openProgram, shot, sql, waitFor } from "./webdriver.mjs";
import { startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";
import { automationRecord } from "./automation_record.mjs";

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

const automation = (over) => automationRecord(project, over);

test("Run now carries the stored automation out in a new session in a fresh worktree", { skip }, async () => {
  const now = Date.now();
  const saved = await call("automations_upsert", {
    automation: automation({ id: "e2e-nightly", name: "Nightly tidy", scheduleKind: "weekdays", minute: 0, time: "09:00", dayOfWeek: 1, cron: "0 21 * * *", nextRunAt: now + 31_536_000_000 }),
  });
  assert.equal(saved.id, "e2e-nightly");
  await session.execute(`window.dispatchEvent(new Event("orvex:automations-local-changed"))`);
  // The sidebar shows Changes when the view opens; the run brings it back to its sessions.
  await session.click('[data-sidebar-tab="changes"]');
  await waitFor(() => session.execute(`return document.querySelector('[data-sidebar-tab="changes"]')?.getAttribute('aria-selected') === 'true'`), { what: "the sidebar on Changes" });
  await session.execute(`document.querySelector('[data-new-tab-menu-trigger]').click()`);
  await waitFor(() => session.execute(`return [...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].some((b) => b.textContent.includes('Automations'))`), { what: "the new-tab menu" });
  await session.execute(`[...document.querySelectorAll('[role=menu][aria-label="New tab"] [role=menuitem]')].find((b) => b.textContent.includes('Automations')).click()`);
  await waitFor(() => session.execute(`return !!${view}?.querySelector('button[aria-label="Open Nightly tidy"]')`), { what: "the automation's card", timeoutMs: 20000 });
  await session.execute(`${view}.querySelector('button[aria-label="Open Nightly tidy"]').click()`);
  await waitFor(() => session.execute(`return [...${view}.querySelectorAll('button')].some((b) => b.textContent.includes('Run now'))`), { what: "Run now" });
  await session.execute(`[...${view}.querySelectorAll('button')].find((b) => b.textContent.includes('Run now')).click()`);

  const runs = () => call("automation_runs_list", { automationId: "e2e-nightly" });
  const started = await waitFor(async () => (await runs()).find((r) => r.sessionId), { what: "the run's session", timeoutMs: 30000 });
  // The full views close and the sidebar lists the sessions, the run's among them.
  await waitFor(
    () =>
      session.execute(
        `return !document.querySelector('[data-surface="automations"]') && document.querySelector('[data-sidebar-tab="sessions"]')?.getAttribute('aria-selected') === 'true' && !!document.querySelector('[data-session-card="' + arguments[0] + '"]')`,
        [started.sessionId],
      ),
    { what: "the sidebar's sessions with the run's row", timeoutMs: 30000 },
  );
  await shot("automation-run-sessions", 300);
  await waitFor(async () => (await runs()).some((r) => r.status === "succeeded"), { what: "the run succeeded", timeoutMs: 90000 });
  const [run] = await runs();
  assert.equal(run.trigger, "manual");
  assert.equal(run.error, undefined);
  assert.ok(run.startedAt >= run.createdAt && run.completedAt >= run.startedAt);
  const made = await session.execute(`return window.__orvexWorkspace.state().sessions.find((s) => s.id === arguments[0])`, [run.sessionId]);
  assert.equal(made.title, "claude · Nightly tidy");
  assert.equal(made.automationId, "e2e-nightly");
  assert.ok(made.worktreeCwd, "the session works in a worktree");
  const worktrees = execFileSync("git", ["-C", project, "worktree", "list"], { encoding: "utf8" });
  assert.ok(worktrees.split("\n").some((l) => fs.realpathSync(l.split(/\s+/)[0] || "/") === fs.realpathSync(made.worktreeCwd)), worktrees);
  await shot("automation-run-session", 300);
});

// An hourly automation whose occurrence a minute ago is due: saved with its
// next run an hour on, then an hour passes as if the computer had slept.
async function dueHourly(id, name) {
  const due = Math.floor((Date.now() - 60_000) / 60_000) * 60_000;
  const minute = new Date(due).getMinutes();
  const hourly = { id: `${id}-time`, kind: "time", event: "hourly", scheduleKind: "hourly", minute, time: "09:00", dayOfWeek: 1, cron: "", repos: [], repo: "", branch: "", actor: "anyone" };
  await call("automations_upsert", { automation: automation({ id, name, scheduleKind: "hourly", minute, time: "09:00", dayOfWeek: 1, cron: "", triggers: [hourly], nextRunAt: due + 3_600_000 }) });
  sql(`UPDATE automations SET next_run_at = ${due}, definition_json = json_set(definition_json, '$.nextRunAt', ${due}) WHERE id = '${id}'`);
  await session.execute(`window.dispatchEvent(new Event("orvex:automations-local-changed"))`);
  return due;
}

// The runs of an automation once one succeeded, with every status seen on the way.
async function succeeded(id) {
  const runs = () => call("automation_runs_list", { automationId: id });
  const seen = new Set();
  // The window's check runs every 30 seconds: the claim comes within one of them.
  await waitFor(
    async () => {
      for (const r of await runs()) seen.add(r.status);
      return seen.has("succeeded");
    },
    { what: `${id}'s run to succeed`, timeoutMs: 75000, everyMs: 200 },
  );
  // The windows go on checking: the occurrence still gives one run.
  await new Promise((r) => setTimeout(r, 1000));
  return { list: await runs(), seen };
}

test("a scheduled run that has come due runs by itself, and the notification center tells of it", { skip }, async () => {
  const due = await dueHourly("e2e-hourly", "Hourly check");
  const { list, seen } = await succeeded("e2e-hourly");
  assert.equal(list.length, 1, JSON.stringify(list));
  const [run] = list;
  assert.equal(run.trigger, "scheduled");
  assert.equal(run.scheduledFor, due);
  assert.ok(seen.has("running") || run.startedAt > 0, [...seen].join());
  assert.deepEqual(sql(`SELECT title FROM sessions WHERE id = '${run.sessionId}'`, { json: true }), [{ title: "claude · Hourly check" }]);
  const items = await waitFor(
    () => session.execute(`return JSON.parse(localStorage.getItem("orvex.notificationCenter.v1") ?? "[]").filter((i) => i.kind === "automationSucceeded" && i.title === "Hourly check")`).then((l) => (l.length ? l : undefined)),
    { what: "the center's entry" },
  );
  assert.equal(items[0].body, "Run finished.");
  // The next occurrence is an hour on.
  const stored = (await call("automations_list", {})).find((a) => a.id === "e2e-hourly");
  assert.equal(stored.nextRunAt, due + 3_600_000);
  await session.execute(`document.querySelector('[data-notification-bell] button').click()`);
  await waitFor(() => session.execute(`return [...document.querySelectorAll('[data-notification-item]')].some((r) => r.textContent.includes('Hourly check'))`), { what: "the entry in the center" });
  await shot("automation-scheduled-run-center", 300);
  await session.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
});

test("with a second window open, a due occurrence still gives one run", { skip }, async () => {
  const first = await session.cmd("GET", "/window");
  const { handle: second } = await session.cmd("POST", "/window/new", { type: "window" });
  await session.cmd("POST", "/window", { handle: second });
  await waitFor(() => session.execute("return !!window.__orvexWorkspace?.root"), { what: "the second window's workspace", timeoutMs: 30000 });
  const secondLabel = await session.execute("return window.__ORVEX__.windowLabel");
  await session.cmd("POST", "/window", { handle: first });
  try {
    await dueHourly("e2e-hourly-two", "Two windows");
    const { list } = await succeeded("e2e-hourly-two");
    assert.equal(list.length, 1, JSON.stringify(list));
    assert.deepEqual(sql(`SELECT title FROM sessions WHERE id = '${list[0].sessionId}'`, { json: true }), [{ title: "claude · Two windows" }]);
  } finally {
    await session.execute(`window.__ORVEX__.invoke("plugin:window|destroy", { label: arguments[0] }).catch(() => {})`, [secondLabel]);
  }
});
