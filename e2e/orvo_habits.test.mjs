// An orvo's habit runs on its own in the real program: a daily habit whose
// time passed a minute ago is claimed at the next check, runs in an
// ephemeral full-access session of the orvo's agent (the real claude,
// offline against the loopback model server), shows "Running now" in the
// Habits tab while it works, and posts its report to the orvo's chat; "Run
// now" runs it again at once without moving its next time.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { AGENT_MODEL_PORT, closeForgetting, E2E_WORK, invokeIn, NO_CLAUDE, shot, waitFor } from "./webdriver.mjs";
import { openWithOrvoChat, ORVOS_DIR } from "./orvo_chat.mjs";
import { contentTexts, startFakeAnthropic } from "../ui/scripts/lib/fakeAnthropic.mjs";

const skip = NO_CLAUDE;

const project = path.join(E2E_WORK, "habits-project");
const orvoHome = path.join(E2E_WORK, "habits-orvo");
const ORVO = "habitorvo";
const CHAT = "orvo-habits-chat";
const HABIT = "habit-ci";
const REPORT = "CI on main is green again.";
let session;
let fake;

const lastUserText = (q) => contentTexts(q.messages?.at(-1)?.content).join("\n");
// A run first works a few seconds in a shell (allowed without asking in full
// access), then answers: the first run reports, a later one finds nothing.
function answerFor(q) {
  const last = lastUserText(q);
  const again = contentTexts(q.messages?.[0]?.content).join("\n").includes("It last ran");
  if (last.includes("<tool_result>")) return again ? { id: "msg_habit_quiet", deltas: ["`NOTHING_TO_REPORT`."] } : { id: "msg_habit_report", deltas: ["CI on main ", "is green again."] };
  if (last.includes("<habit_run>")) return { id: "msg_habit_work", tool: { id: `toolu_habit_${again ? 2 : 1}`, name: "Bash", input: { command: "sleep 6 && touch habit-ran", description: "Check CI" } } };
  return { id: "msg_habit_other", deltas: ["ok"] };
}

const page = (script, args = []) => session.execute(script, args);
const has = (css) => page("return !!document.querySelector(arguments[0])", [css]);
const habitsFile = path.join(ORVOS_DIR, ORVO, "habits.json");
const storedHabit = () => JSON.parse(fs.readFileSync(habitsFile, "utf8"))[0];

before(async () => {
  if (skip) return;
  fake = await startFakeAnthropic(answerFor, { port: AGENT_MODEL_PORT });
  // The orvo and its chat session, stored as the program stores them.
  session = await openWithOrvoChat({ projectChat: "habits-project-chat", project, orvo: ORVO, chat: CHAT, home: orvoHome });
});

after(async () => {
  if (session) {
    await page("localStorage.removeItem('orvex:orvo-roster')").catch(() => undefined);
    await closeForgetting(session, ["habits-project-chat", CHAT]);
  }
  if (fake) await fake.close();
});

test("a habit due a minute ago runs in its own session, shows Running now and posts its report to the orvo's chat", { skip }, async () => {
  const due = Date.now() - 60_000;
  const schedule = { scheduleKind: "daily", time: "09:00", minute: 0, dayOfWeek: 1 };
  fs.writeFileSync(habitsFile, JSON.stringify([{ id: HABIT, name: "Check CI", instructions: "Look at CI on main.", schedule, enabled: true, createdAt: due, nextRunAt: due, runs: [] }], null, 2));
  await page("window.dispatchEvent(new Event('orvex:orvo-habits-check-now'))");

  // The run's ephemeral session: the orvo's agent and folder, full access, its own title.
  const run = await waitFor(
    () => page("return window.__orvexWorkspace.root.store.get().sessions.find((s) => s.title === 'Ada · Check CI') ?? null"),
    { timeoutMs: 30000, what: "the run's session" },
  );
  assert.equal(run.runtimeMode, "full-access");
  assert.equal(run.ephemeral, true);
  assert.equal(run.cwd, orvoHome);
  assert.equal(run.harness, "claude");
  const sent = await waitFor(() => fake.requests.find((q) => lastUserText(q).includes("<habit_run>")), { timeoutMs: 60000, what: "the habit prompt at the model" });
  assert.match(lastUserText(sent), /Habit: Check CI\nLook at CI on main\./);

  // The Habits tab of the orvo's details panel while it runs.
  // The row opens the orvo's chat with its overview beside it.
  await page("document.querySelector('[data-orvo-row] .project-row-label').click()");
  await waitFor(() => has('[data-orvo-view]:not([hidden]) [aria-label="Ada overview"]'), { what: "the details panel" });
  await page("[...document.querySelectorAll('[aria-label=\"Ada overview\"] [role=tab]')].find((t) => t.textContent.startsWith('Habits')).click()");
  await waitFor(async () => /^Running now · /.test((await page(`return document.querySelector('[data-habit-row="${HABIT}"] .orvo-habit-status')?.textContent ?? ''`)) ?? ""), {
    timeoutMs: 20000,
    what: "the running row",
  });
  await shot("orvo-habits-running");

  // The report reaches the orvo's chat, the run's session is gone, the run is recorded.
  const post = await waitFor(
    async () => ((await page("return window.__orvexWorkspace.blocks(arguments[0]) ?? []", [CHAT])) ?? []).find((b) => b.orvoHabit),
    { timeoutMs: 90000, what: "the report in the orvo's chat" },
  );
  assert.equal(post.text, REPORT);
  assert.equal(post.role, "assistant");
  assert.deepEqual([post.orvoHabit.id, post.orvoHabit.name], [HABIT, "Check CI"]);
  assert.ok(fs.existsSync(path.join(orvoHome, "habit-ran")), "the run's command ran without asking");
  await waitFor(() => page("return !window.__orvexWorkspace.root.store.get().sessions.some((s) => s.title === 'Ada · Check CI')"), { what: "the run's session removed" });
  await waitFor(() => storedHabit().lastOutcome === "posted", { what: "the recorded run" });
  const habit = storedHabit();
  assert.equal(habit.runs.length, 1);
  assert.deepEqual([habit.runs[0].outcome, habit.runs[0].report], ["posted", REPORT]);
  assert.ok(habit.nextRunAt > Date.now(), "the next run is ahead");
  await waitFor(async () => !/^Running now/.test((await page(`return document.querySelector('[data-habit-row="${HABIT}"] .orvo-habit-status')?.textContent ?? ''`)) ?? ""), {
    what: "the row after the run",
  });
  await shot("orvo-habits-done");
  // The habit's page lists the run; its line opens on the report.
  await page(`document.querySelector('[data-habit-row="${HABIT}"]').click()`);
  await waitFor(() => has(".orvo-habit-run-line"), { what: "the run on the habit's page" });
  assert.match(await page("return document.querySelector('.orvo-habit-run-line').textContent"), /^Messaged you · Today /);
  await page("document.querySelector('.orvo-habit-run-line').click()");
  await waitFor(() => page("return document.querySelector('.orvo-habit-run-detail')?.textContent.includes(arguments[0])", [REPORT]), { what: "the report opened" });
  await shot("orvo-habit-page");
  // The post is kept with the orvo's stored transcript.
  const stored = await waitFor(async () => {
    const got = await invokeIn(session, "orvo_session_page", { sessionId: CHAT });
    return (got.value?.blocks ?? []).some((b) => b.text === REPORT && b.orvoHabit) ? got : undefined;
  }, { what: "the report stored with the orvo's chat" });
  assert.ok(stored);
});

test("Run now runs the habit again at once, keeps tomorrow's time, and a quiet run posts nothing", { skip }, async () => {
  const tomorrow = storedHabit().nextRunAt;
  const posts = async () => ((await page("return window.__orvexWorkspace.blocks(arguments[0]) ?? []", [CHAT])) ?? []).filter((b) => b.orvoHabit).length;
  await page("[...document.querySelectorAll('.orvo-habit-page button')].find((b) => b.textContent === 'Run now').click()");
  await waitFor(() => page("return /^Running now · \\d+s$/.test(document.querySelector('.orvo-habit-page .orvo-habit-run')?.textContent ?? '')"), { timeoutMs: 30000, what: "Running now on the habit's page" });
  assert.equal(await page("return [...document.querySelectorAll('.orvo-habit-page button')].find((b) => b.textContent === 'Already running')?.disabled"), true);
  await shot("orvo-habit-page-running");
  await waitFor(() => storedHabit().runs.length === 2, { timeoutMs: 90000, what: "the second run recorded" });
  const habit = storedHabit();
  assert.deepEqual([habit.runs[0].outcome, habit.lastOutcome, habit.nextRunAt], ["quiet", "quiet", tomorrow]);
  assert.equal(await posts(), 1);
  await waitFor(() => page("return document.querySelector('.orvo-habit-run-line')?.textContent.startsWith('Nothing to report')"), { what: "the quiet run listed" });
  // The report reads in the orvo's chat once the overview closes.
  await page("document.querySelector('[aria-label=\"Ada overview\"] [aria-label=\"Close\"]')?.click()");
  await waitFor(() => page("return document.querySelector('[data-orvo-view]:not([hidden])')?.textContent.includes(arguments[0])", [REPORT]), { what: "the report in the chat view" });
  await shot("orvo-habit-post");
});
