// Habit runs in a real window (store, session actions, turn driver and the
// workspace's orvo host) over the fake bridge: the agent is a scripted
// adapter whose turns the test plays, time is Vitest's fake clock.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { useFakeBridge, type FakeBridge } from "../harness/testing/fakeBridge";
import type { HarnessAdapter, HarnessEvent, TurnRequest } from "../harness/types";
import { setApprovalRelayHook } from "../turns";
import { answerTurnChecks } from "../turns/testing/checks";
import { orvoTestWindow } from "./testing/orvoWindow";
import {
  resetOrvoFilesForTests,
  answerRelayedApproval,
  HABIT_CHECK_MS,
  recordHabitRunStartedSession,
  resetHabitRunsForTests,
  RUN_POLL_MS,
  runHabit,
  SCHEDULER_SLOT,
  startHabitScheduler,
  NOBODY_ANSWERED,
  parseHabits,
  RUN_NOT_STARTED,
  TOO_LONG,
  type Habit,
  runningHabits,
  findOrvo,
  resetOrvoRosterForTests,
  ROSTER_KEY,
} from "../orvos";

const fake = useFakeBridge(() => {
  resetHarnessClientForTests();
  resetOrvoFilesForTests();
  resetOrvoRosterForTests();
  resetHabitRunsForTests();
});
let bridge: FakeBridge;
let disk: Record<string, string>;
const hash = (t?: string) => `h:${t ?? ""}`;
const HOUR = 3_600_000;
const NOW = new Date(2026, 11, 25, 10, 30).getTime();
const at9 = new Date(2026, 11, 25, 9, 0).getTime();
const daily = { scheduleKind: "daily" as const, time: "09:00", minute: 0, dayOfWeek: 1 };
const habit = (id: string, over: Partial<Habit> = {}): Habit => ({ id, name: `Habit ${id}`, instructions: `Do ${id}`, schedule: daily, enabled: true, createdAt: 0, nextRunAt: at9, runs: [], ...over });
const stored = () => parseHabits(disk["habits.json"]);

// An agent whose turns the test plays: each turn waits until the test ends it.
const turns: { request: TurnRequest; emit(e: HarnessEvent): void; end(): void }[] = [];
const answers: { session: string; requestId: string; decision: string }[] = [];
function agent(): void {
  const adapter: HarnessAdapter = {
    id: "codex",
    live: true,
    sendTurn: (request) => new Promise<void>((resolve) => turns.push({ request, emit: (e) => request.onEvent(e), end: resolve })),
    cancelTurn: async () => undefined,
    stopSession: async () => undefined,
    respondApproval: (session, requestId, decision) => void answers.push({ session, requestId, decision }),
  };
  registerHarnessAdapter(adapter);
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  bridge = fake();
  answerTurnChecks(bridge);
  disk = {};
  turns.length = 0;
  answers.length = 0;
  localStorage.clear();
  localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1", name: "Ada", sessionId: "chat1", projects: [] }]));
  bridge.handle("orvo_load", () => ({ id: "o1", dir: "/d/o1", soul: "# Soul", soulHash: "s", memory: "", memoryHash: "m", memoryPath: "/d/o1/MEMORY.md", topics: [] }));
  bridge.handle("orvo_read", (a) => ({ text: disk[a.path as string] ?? null, hash: hash(disk[a.path as string]) }));
  bridge.handle("orvo_save", (a) => {
    if (a.expectedHash != null && a.expectedHash !== hash(disk[a.path as string])) throw new Error("conflict");
    disk[a.path as string] = a.text as string;
    return hash(a.text as string);
  });
  bridge.handle("app_cli_path", () => "/usr/bin/orvex");
  for (const name of ["session_get", "session_delete", "orvo_session_upsert", "session_upsert", "harness_forget", "provider_sessions_unbind"]) bridge.handle(name, () => null);
  agent();
});
afterEach(() => {
  setApprovalRelayHook(null);
  delete (window as unknown as Record<string, unknown>)[SCHEDULER_SLOT];
});

function orvoWindow() {
  const w = orvoTestWindow({ id: "chat1", harness: "codex", model: "gpt-5", runtimeMode: "auto" });
  setApprovalRelayHook((sessionId, requestId, decision) => answerRelayedApproval(w.host, sessionId, requestId, decision));
  return w;
}
const runOf = (w: ReturnType<typeof orvoWindow>) => w.store.get().sessions.find((s) => s.title.startsWith("Ada · "));
const chatBlocks = (w: ReturnType<typeof orvoWindow>) => w.session("chat1")!.blocks as Record<string, unknown>[];
const settle = () => vi.advanceTimersByTimeAsync(0);
async function untilTurn(n = 1): Promise<(typeof turns)[number]> {
  for (let i = 0; i < 200 && turns.length < n; i++) await vi.advanceTimersByTimeAsync(10);
  expect(turns.length).toBe(n);
  return turns[n - 1];
}
async function reply(t: (typeof turns)[number], text: string): Promise<void> {
  t.emit({ type: "message.delta", text });
  t.emit({ type: "message.completed" });
  t.end();
  await vi.advanceTimersByTimeAsync(RUN_POLL_MS * 2);
}

describe("the habit scheduler", () => {
  it("runs a late habit in its own full-access session, posts the report and skips one missed too long", async () => {
    disk["habits.json"] = JSON.stringify([habit("late"), habit("missed", { nextRunAt: NOW - 3 * HOUR }), habit("later", { nextRunAt: NOW + HOUR })]);
    const w = orvoWindow();
    const stop = startHabitScheduler(w.host);
    const t = await untilTurn();
    const run = runOf(w)!;
    expect(run).toMatchObject({ title: "Ada · Habit late", runtimeMode: "full-access", harness: "codex", model: "gpt-5", cwd: "/home/u", ephemeral: true, busy: true });
    expect(t.request.sessionId).toBe(run.id);
    // The run's operator command opens the app client: the word leaves the prompt, the app-access block follows it.
    expect(t.request.text.startsWith("<orvo>\nYou are Ada, a Orvo in Orvex")).toBe(true);
    expect(t.request.text).toContain("\n\n<orvex_app>\nThe user's Operator command enables app access");
    expect(t.request).toMatchObject({ appAccess: true, controlsAgents: true });
    expect(t.request.text).toContain("<habit_run>\nYou are running one of your habits on your own;");
    expect(t.request.text).toContain("This is its first run.\n\nHabit: Habit late\nDo late\n");
    expect([...runningHabits().keys()]).toEqual(["late"]);
    // The missed one moved on without a run; the running one's next time moved on at the claim.
    expect(stored().find((h) => h.id === "missed")).toMatchObject({ nextRunAt: at9 + 24 * HOUR, runs: [] });
    expect(stored().find((h) => h.id === "late")!.nextRunAt).toBe(at9 + 24 * HOUR);

    await reply(t, "CI on main is red since 09:12.");
    const post = chatBlocks(w).at(-1)!;
    expect(post).toMatchObject({ role: "assistant", text: "CI on main is red since 09:12.", orvoHabit: { id: "late", name: "Habit late" } });
    expect(w.replies).toEqual([{ id: "chat1", title: "Ada" }]);
    expect(stored().find((h) => h.id === "late")).toMatchObject({ lastOutcome: "posted", runs: [{ outcome: "posted", report: "CI on main is red since 09:12." }] });
    expect(runOf(w)).toBeUndefined();
    expect(runningHabits().size).toBe(0);
    expect(stored().find((h) => h.id === "later")!.runs).toEqual([]);
    stop();
  });

  it("runs a requested habit once per occurrence, keeps tomorrow's time and repeats a check asked for during one", async () => {
    const tomorrow = at9 + 24 * HOUR;
    disk["habits.json"] = JSON.stringify([habit("a", { nextRunAt: tomorrow, runRequested: true }), habit("b", { nextRunAt: tomorrow })]);
    const w = orvoWindow();
    const stop = startHabitScheduler(w.host);
    const first = await untilTurn();
    // Asked for b while a runs: the check repeats once a ends, and a is not run twice.
    disk["habits.json"] = JSON.stringify(stored().map((h) => (h.id === "b" ? { ...h, runRequested: true } : h)));
    window.dispatchEvent(new Event("orvex:orvo-habits-check-now"));
    await vi.advanceTimersByTimeAsync(HABIT_CHECK_MS);
    expect(turns.length).toBe(1);
    await reply(first, "NOTHING_TO_REPORT");
    const second = await untilTurn(2);
    expect(second.request.text).toContain("Habit: Habit b");
    await reply(second, "NOTHING_TO_REPORT");
    expect(stored().map((h) => [h.id, h.nextRunAt, h.lastOutcome, h.runRequested])).toEqual([
      ["a", tomorrow, "quiet", undefined],
      ["b", tomorrow, "quiet", undefined],
    ]);
    await vi.advanceTimersByTimeAsync(HABIT_CHECK_MS);
    expect(turns.length).toBe(2);
    stop();
  });

  it("gives way to a newer scheduler of the window", async () => {
    disk["habits.json"] = "[]";
    const w = orvoWindow();
    const old = startHabitScheduler(w.host);
    const stop = startHabitScheduler(w.host);
    await settle();
    const reads = () => bridge.commands("orvo_read").length;
    const before = reads();
    old();
    await vi.advanceTimersByTimeAsync(HABIT_CHECK_MS);
    expect(reads()).toBe(before + 1);
    stop();
    await vi.advanceTimersByTimeAsync(HABIT_CHECK_MS);
    expect(reads()).toBe(before + 1);
  });
});

describe("a habit run", () => {
  const start = async (over: Partial<Habit> = {}) => {
    disk["habits.json"] = JSON.stringify([habit("h", over)]);
    const w = orvoWindow();
    const done = runHabit(w.host, findOrvo("o1")!, habit("h", over));
    return { w, done, t: await untilTurn() };
  };

  it.each([
    ["`NOTHING_TO_REPORT`.", 0, null, "quiet"],
    ["`NOTHING_TO_REPORT`.", 2, "Started 2 sessions.", "quiet"],
    [`${"All good. ".repeat(50)}NOTHING_TO_REPORT`, 0, "All good.".concat(" All good.".repeat(49)), "posted"],
  ])("reply %j with %i started sessions posts %j and records %s", async (text, started, posted, outcome) => {
    const { w, done, t } = await start();
    for (let i = 0; i < started; i++) recordHabitRunStartedSession(t.request.sessionId, { sessionId: `app-${i}`, cwd: "/p", title: `S${i}`, harness: "codex", model: "gpt-5" } as never);
    await reply(t, text);
    await done;
    const posts = chatBlocks(w).filter((b) => b.orvoHabit);
    expect(posts.map((b) => b.text)).toEqual(posted ? [posted] : []);
    if (started) expect((posts[0].orvoSpawnedSessions as unknown[]).length).toBe(started);
    expect(stored()[0].lastOutcome).toBe(outcome);
  });

  it("waits with its post while the orvo's chat is busy", async () => {
    const { w, done, t } = await start();
    w.store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === "chat1" ? { ...s, busy: true } : s)) }));
    await reply(t, "Two PRs wait for review.");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(chatBlocks(w).some((b) => b.orvoHabit)).toBe(false);
    w.store.set((st) => ({ sessions: st.sessions.map((s) => (s.id === "chat1" ? { ...s, busy: false } : s)) }));
    await vi.advanceTimersByTimeAsync(5_000);
    await done;
    expect(chatBlocks(w).at(-1)).toMatchObject({ text: "Two PRs wait for review.", orvoHabit: { id: "h" } });
  });

  it("relays its approval to the orvo's chat and the user's answer back to the run", async () => {
    const { w, done, t } = await start();
    t.emit({ type: "approval.requested", requestId: "tool-7", title: "git push", kind: "exec" });
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    const relayed = chatBlocks(w).at(-1)!;
    expect(relayed).toMatchObject({ role: "approval", approval: { requestId: "1000000000" }, orvoHabit: { id: "h", name: "Habit h" } });
    expect(String(relayed.text)).toContain("git push");
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS * 3);
    expect(chatBlocks(w).filter((b) => b.role === "approval")).toHaveLength(1);
    w.driver.respondApproval("chat1", "1000000000", "allow");
    expect(answers).toEqual([{ session: t.request.sessionId, requestId: "tool-7", decision: "allow" }]);
    expect(chatBlocks(w).at(-1)!.approval).toMatchObject({ decided: "allow" });
    t.emit({ type: "approval.resolved", requestId: "tool-7", decision: "allow" });
    await reply(t, "Pushed the fix.");
    await done;
    expect(stored()[0].lastOutcome).toBe("posted");
  });

  it("cancels the relayed approval its run left open, and an answer after the run reaches nothing", async () => {
    const { w, done, t } = await start();
    t.emit({ type: "approval.requested", requestId: "tool-8", title: "rm -rf build", kind: "exec" });
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS);
    await reply(t, "NOTHING_TO_REPORT");
    await done;
    const block = chatBlocks(w).find((b) => b.role === "approval")!;
    expect(block.approval).toMatchObject({ decided: "cancelled" });
    w.driver.respondApproval("chat1", "1000000000", "allow");
    expect(answers).toEqual([]);
  });

  it.each([
    ["works an hour", false, TOO_LONG],
    ["waits twelve hours for an approval", true, NOBODY_ANSWERED],
  ])("that %s is stopped and fails", async (_name, asks, error) => {
    const { w, done, t } = await start();
    if (asks) t.emit({ type: "approval.requested", requestId: "tool-9", title: "deploy", kind: "exec" });
    await vi.advanceTimersByTimeAsync((asks ? 12 : 1) * HOUR + RUN_POLL_MS);
    await done;
    expect(stored()[0]).toMatchObject({ lastOutcome: "failed", lastError: error, runs: [{ outcome: "failed", error }] });
    expect(runOf(w)).toBeUndefined();
    expect(chatBlocks(w).filter((b) => b.orvoHabit && b.role === "assistant")).toEqual([]);
  });

  it("fails when its prompt is refused, and runs once when two windows claim the same occurrence", async () => {
    disk["habits.json"] = JSON.stringify([habit("h")]);
    const refusing = orvoTestWindow({ id: "chat1", harness: "codex" }, "/home/u", false);
    await runHabit(refusing.host, findOrvo("o1")!, habit("h"));
    expect(stored()[0]).toMatchObject({ lastOutcome: "failed", lastError: RUN_NOT_STARTED });

    disk["habits.json"] = JSON.stringify([habit("h")]);
    const one = orvoWindow();
    const two = orvoWindow();
    const runs = Promise.all([runHabit(one.host, findOrvo("o1")!, habit("h")), runHabit(two.host, findOrvo("o1")!, habit("h"))]);
    const t = await untilTurn(1);
    await vi.advanceTimersByTimeAsync(RUN_POLL_MS * 5);
    expect(turns.length).toBe(1);
    await reply(t, "NOTHING_TO_REPORT");
    await runs;
    expect(stored()[0].runs).toHaveLength(1);
  });

  it("reads the orvo's chat from the store until it wins the claim, then works in its own copy", async () => {
    const storedChat = { id: "chat1", cwd: "/home/u", harness: "codex", model: "gpt-5", runtimeMode: "auto", title: "Ada", blocks: [] };
    for (const name of ["session_get", "orvo_session_get"]) bridge.handle(name, (a) => (a.sessionId === "chat1" ? storedChat : null));
    disk["habits.json"] = JSON.stringify([habit("h")]);
    const holder = orvoWindow();
    const other = orvoTestWindow();
    const run = runHabit(holder.host, findOrvo("o1")!, habit("h"));
    const t = await untilTurn(1);
    // The occurrence is the holder's: the other window neither runs it nor opens the chat.
    await runHabit(other.host, findOrvo("o1")!, habit("h"));
    expect(other.session("chat1")).toBeUndefined();
    await reply(t, "The nightly build is green.");
    await run;
    expect(chatBlocks(holder).at(-1)).toMatchObject({ text: "The nightly build is green.", orvoHabit: { id: "h" } });

    // A window without the chat that wins the claim opens it and posts there.
    disk["habits.json"] = JSON.stringify([habit("h2")]);
    const done = runHabit(other.host, findOrvo("o1")!, habit("h2"));
    await reply(await untilTurn(2), "Two PRs wait for review.");
    await done;
    expect((other.session("chat1")!.blocks as Record<string, unknown>[]).at(-1)).toMatchObject({ text: "Two PRs wait for review.", orvoHabit: { id: "h2" } });
  });
});
