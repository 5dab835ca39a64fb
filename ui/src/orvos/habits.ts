// An orvo's habits, kept in habits.json of its folder: reading and writing
// the list with retries on conflicts, the schedule of a new habit, which
// habits are due, the claim that lets one window run an occurrence, the
// record of a run, the report a run posts and the prompt it runs with.

import { nextScheduledRun, scheduleLabel, SCHEDULE_KINDS, type Schedule, type ScheduleKind } from "../lib/schedule";
import { orvoContextBlocks } from "./context";
import { HABITS_FILE, OrvoFileConflict, readAgentFile, writeAgentFile, type OrvoFiles } from "./files";
import type { OrvoProfile } from "./roster";
import { isObj } from "../harness/pick";

export const HABIT_LIMIT = 20;
export const RUNS_KEPT = 20;
export const REPORT_MAX = 4000;
export const MAKE_UP_MS = 2 * 60 * 60 * 1000;
export const RUN_WORK_MS = 60 * 60 * 1000;
export const RUN_APPROVAL_WAIT_MS = 12 * 60 * 60 * 1000;
export const QUIET_MARKER = "NOTHING_TO_REPORT";
export const HABITS_ACTIVE_EVENT = "orvex:orvo-habits-active";
export const HABITS_CHECK_EVENT = "orvex:orvo-habits-check-now";
export const TOO_LONG = "It took too long and was stopped.";
export const NOBODY_ANSWERED = "Nobody answered its approval request.";
export const RUN_NOT_STARTED = "The habit's run could not start.";
export const RUN_NOT_FINISHED = "The run did not finish.";

export type HabitOutcome = "posted" | "quiet" | "failed";
const OUTCOMES: readonly HabitOutcome[] = ["posted", "quiet", "failed"];

export interface HabitRun {
  at: number;
  durationMs: number;
  outcome: HabitOutcome;
  report?: string;
  error?: string;
}

export interface Habit {
  id: string;
  name: string;
  instructions: string;
  schedule: Schedule;
  enabled: boolean;
  createdAt: number;
  nextRunAt: number;
  lastRunAt?: number;
  lastOutcome?: HabitOutcome;
  lastError?: string;
  runs: HabitRun[];
  runRequested?: boolean;
  fromCard?: string;
}

const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isOutcome = (v: unknown): v is HabitOutcome => OUTCOMES.includes(v as HabitOutcome);

function readRun(v: unknown): HabitRun | null {
  if (!isObj(v) || !finite(v.at) || !isOutcome(v.outcome)) return null;
  const run: HabitRun = { at: v.at, durationMs: finite(v.durationMs) ? v.durationMs : 0, outcome: v.outcome };
  if (typeof v.report === "string") run.report = v.report;
  if (typeof v.error === "string") run.error = v.error;
  return run;
}

function readHabit(v: unknown): Habit | null {
  if (!isObj(v) || !nonEmpty(v.id) || !nonEmpty(v.name) || !nonEmpty(v.instructions) || !isObj(v.schedule)) return null;
  const s = v.schedule;
  if (!SCHEDULE_KINDS.includes(s.scheduleKind as ScheduleKind)) return null;
  const habit: Habit = {
    id: v.id,
    name: v.name,
    instructions: v.instructions,
    schedule: {
      scheduleKind: s.scheduleKind as ScheduleKind,
      minute: typeof s.minute === "number" ? s.minute : 0,
      time: typeof s.time === "string" ? s.time : "09:00",
      dayOfWeek: typeof s.dayOfWeek === "number" ? s.dayOfWeek : 1,
    },
    enabled: v.enabled !== false,
    createdAt: finite(v.createdAt) ? v.createdAt : 0,
    nextRunAt: finite(v.nextRunAt) ? v.nextRunAt : 0,
    runs: Array.isArray(v.runs) ? v.runs.slice(0, RUNS_KEPT).map(readRun).filter((r): r is HabitRun => r !== null) : [],
  };
  if (finite(v.lastRunAt)) habit.lastRunAt = v.lastRunAt;
  if (isOutcome(v.lastOutcome)) habit.lastOutcome = v.lastOutcome;
  if (typeof v.lastError === "string") habit.lastError = v.lastError;
  if (v.runRequested === true) habit.runRequested = true;
  if (typeof v.fromCard === "string") habit.fromCard = v.fromCard;
  return habit;
}

export function parseHabits(text: string | null | undefined): Habit[] {
  if (!text || !text.trim()) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list.map(readHabit).filter((h): h is Habit => h !== null) : [];
  } catch {
    return [];
  }
}

export const serializeHabits = (habits: readonly Habit[]): string => `${JSON.stringify(habits, null, 2)}\n`;

export async function loadHabits(orvo: string): Promise<Habit[]> {
  return parseHabits((await readAgentFile(orvo, HABITS_FILE)).text);
}

/** Read-modify-write of habits.json (always written), up to three attempts on conflicts. */
export async function updateHabits<T>(orvo: string, transform: (habits: Habit[]) => { habits: Habit[]; result: T }): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    const read = await readAgentFile(orvo, HABITS_FILE);
    const { habits, result } = transform(parseHabits(read.text));
    try {
      await writeAgentFile(orvo, HABITS_FILE, serializeHabits(habits), read.hash);
      return result;
    } catch (e) {
      if (!(e instanceof OrvoFileConflict) || attempt >= 3) throw e;
    }
  }
}

const ALLOWED_SCHEDULE_KEYS = ["kind", "time", "minute", "dayOfWeek"];

/** The schedule of an app request, checked. */
export function parseHabitSchedule(input: unknown): Schedule {
  if (!isObj(input)) throw new Error('schedule must be an object like {"kind":"weekdays","time":"09:00"}');
  if (!SCHEDULE_KINDS.includes(input.kind as ScheduleKind)) throw new Error("schedule.kind must be hourly, daily, weekdays or weekly");
  const time = input.time ?? "09:00";
  if (typeof time !== "string" || !/^([01]\d|2[0-3]):[0-5]\d$/.test(time)) throw new Error('schedule.time must be 24-hour "HH:MM"');
  const minute = input.minute ?? 0;
  if (typeof minute !== "number" || !Number.isInteger(minute) || minute < 0 || minute > 59) throw new Error("schedule.minute must be 0-59");
  const day = input.dayOfWeek ?? 1;
  if (typeof day !== "number" || !Number.isInteger(day) || day < 0 || day > 6) throw new Error("schedule.dayOfWeek must be 0 (Sunday) to 6");
  const unknown = Object.keys(input).filter((k) => !ALLOWED_SCHEDULE_KEYS.includes(k));
  if (unknown.length) throw new Error(`Unknown schedule fields: ${unknown.join(", ")}`);
  return { scheduleKind: input.kind as ScheduleKind, time, minute, dayOfWeek: day };
}

const uuid = () => (typeof crypto !== "undefined" && crypto.randomUUID ? crypto.randomUUID() : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`);

export function newHabit(name: string, instructions: string, schedule: Schedule, now: number): Habit {
  return { id: uuid(), name, instructions, schedule, enabled: true, createdAt: now, nextRunAt: nextScheduledRun(schedule, now), runs: [] };
}

export function addHabit(orvo: string, name: string, instructions: string, schedule: Schedule, now: number = Date.now()): Promise<Habit> {
  return updateHabits(orvo, (habits) => {
    if (habits.length >= HABIT_LIMIT) throw new Error(`A Orvo can have at most ${HABIT_LIMIT} habits`);
    const habit = newHabit(name, instructions, schedule, now);
    return { habits: [...habits, habit], result: habit };
  });
}

export const isHabitDue = (habit: Habit, now: number): boolean => habit.runRequested === true || (habit.enabled && habit.nextRunAt <= now);

/** The habits to run now and those whose time passed too long ago. */
export function habitsToRun(habits: readonly Habit[], now: number, running: ReadonlySet<string> = new Set()): { run: Habit[]; skip: Habit[] } {
  const run: Habit[] = [];
  const skip: Habit[] = [];
  for (const h of habits) {
    if (running.has(h.id)) continue;
    if (h.runRequested) run.push(h);
    else if (h.enabled && h.nextRunAt <= now) (now - h.nextRunAt <= MAKE_UP_MS ? run : skip).push(h);
  }
  return { run, skip };
}

export function afterHabitRun(habit: Habit, now: number, result?: { outcome: HabitOutcome; startedAt?: number; report?: string; error?: string }): Habit {
  const next: Habit = { ...habit };
  const keepTime = habit.runRequested === true && habit.nextRunAt > now;
  delete next.runRequested;
  if (!keepTime) next.nextRunAt = nextScheduledRun(habit.schedule, now);
  if (!result) return next;
  delete next.lastError;
  const at = result.startedAt ?? now;
  const run: HabitRun = { at, durationMs: Math.max(0, now - at), outcome: result.outcome };
  if (result.report) run.report = result.report.slice(0, REPORT_MAX);
  if (result.error) run.error = result.error;
  next.lastRunAt = now;
  next.lastOutcome = result.outcome;
  if (result.error) next.lastError = result.error;
  next.runs = [run, ...habit.runs].slice(0, RUNS_KEPT);
  return next;
}

/** Takes the run of one occurrence for this window: its next time moves on, a request is spent. */
export function claimHabitRun(orvo: string, habitId: string, now: number = Date.now()): Promise<Habit | null> {
  return updateHabits(orvo, (habits) => {
    const habit = habits.find((h) => h.id === habitId);
    if (!habit || habitsToRun([habit], now).run.length === 0) return { habits, result: null };
    return { habits: habits.map((h) => (h.id === habitId ? afterHabitRun(h, now) : h)), result: habit };
  });
}

/** What a run's reply posts, or nothing for a quiet run. */
export function habitReport(reply: string): string | null {
  const text = reply.trim();
  if (!text) return null;
  if (text.replace(/[`*.\s]/g, "") === QUIET_MARKER) return null;
  if (text.endsWith(QUIET_MARKER) && text.length < 400) return null;
  const report = text.endsWith(QUIET_MARKER) ? text.slice(0, -QUIET_MARKER.length).trim() : text;
  return report || null;
}

/** The text a run with no report posts for the sessions it started. */
export const startedSessionsText = (n: number): string => (n === 1 ? "Started a session." : `Started ${n} sessions.`);

const LOCAL = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

export function habitRunPrompt(profile: OrvoProfile, files: OrvoFiles, habit: Habit, now: number): string {
  let last = " This is its first run.";
  if (habit.lastRunAt !== undefined) {
    const how = habit.lastOutcome === "quiet" ? " and found nothing worth telling the user" : habit.lastOutcome === "failed" ? " and could not finish" : "";
    last = ` It last ran ${LOCAL.format(new Date(habit.lastRunAt))}${how}.`;
  }
  const block = [
    `You are running one of your habits on your own; the user did not just message you, and they will not see this run. It is ${LOCAL.format(new Date(now))}.${last}`,
    "",
    `Habit: ${habit.name}`,
    habit.instructions.trim(),
    "",
    `Do the work now with your tools and the app CLI. Then reply with exactly the message you would send the user in your chat: short, in your own voice, only what they would want to know, with no preamble about running a habit. If there is nothing worth telling them, reply with exactly ${QUIET_MARKER} and nothing else; silence is the right answer more often than not. Save anything worth remembering with the memory actions before you reply.`,
  ].join("\n");
  return `${orvoContextBlocks(profile, files, { soul: true, memory: true })}\n\n<habit_run>\n${block}\n</habit_run>`;
}

type Block = Record<string, unknown>;

/** The habit posts of the orvo's chat since the user's last own message, as the away block. */
export function awayBlockOf(blocks: readonly Block[]): string {
  let from = 0;
  for (let i = blocks.length - 1; i >= 0; i--) {
    const b = blocks[i];
    if (b.role === "user" && b.draft !== true && b.internal !== true) {
      from = i + 1;
      break;
    }
  }
  const posts = blocks.slice(from).filter((b) => isObj(b.orvoHabit) && typeof b.text === "string" && b.text.trim() !== "");
  if (!posts.length) return "";
  const lines = posts.map((b) => {
    const h = b.orvoHabit as { at?: number; name?: string };
    const text = (b.text as string).replace(/\s+/g, " ").trim();
    return `- ${LOCAL.format(new Date(h.at ?? 0))} · ${h.name ?? ""}: ${text.length > 600 ? `${text.slice(0, 599)}…` : text}`;
  });
  return `<while_you_were_away>\nYour habits posted these to this chat on their own since the user's last message. The user has seen them; build on them rather than repeating them.\n${lines.join("\n")}\n</while_you_were_away>`;
}

export { scheduleLabel };

/** A row's status text: running, starting, paused or its schedule. */
export function habitStatusText(habit: Habit, now: number, runningSince?: number): string {
  if (runningSince !== undefined) return `Running now · ${durationText(now - runningSince)}`;
  if (isHabitDue(habit, now)) return "Starting…";
  return habit.enabled ? scheduleLabel(habit.schedule) : `Paused · ${scheduleLabel(habit.schedule)}`;
}

export function durationText(ms: number): string {
  const s = Math.max(1, Math.round(ms / 1000));
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  return s % 60 ? `${m}m ${s % 60}s` : `${m}m`;
}
