// The app actions on an orvo's own files: its soul, its memory (MEMORY.md,
// topic notes and the archive) and its habits. Every write names the hash it
// replaces, so a change the user made meanwhile is never overwritten.

import {
  addMemoryEntry,
  appendToArchive,
  archiveOverflow,
  CONFLICT_MESSAGE,
  HABIT_LIMIT,
  HABITS_CHECK_EVENT,
  memoryEntry,
  memoryLines,
  MEMORY_FILE,
  memoryUsage,
  newHabit,
  parseHabitSchedule,
  removeMemoryEntry,
  searchMemory,
  SOUL_FILE,
  supersedeMemoryEntry,
  todayDate,
  type Habit,
} from "../orvos";
import { scheduleLabel, nextScheduledRun } from "../lib/schedule";
import { isOrvoChat, orvoOfCaller, type Caller } from "./projects";
import { fail, has, optionalText, requiredText, type Input } from "./values";

type Action = (c: Caller, input: Input) => Promise<unknown>;

export const SOUL_CONFLICT =
  "SOUL.md changed since you read it. Run soul.read and reapply the user's requested changes to the current text before calling soul.update again.";
export const HABIT_NEEDS_USER = "Only the user can turn this habit on. Ask them to press Resume in your details panel.";
const ARCHIVE_FILE = "memory/archive.md";
const isConflict = (e: unknown) => e instanceof Error && e.message === CONFLICT_MESSAGE;

function files(c: Caller) {
  const s = c.services;
  if (!s.agentFiles || !s.readAgentFile || !s.writeAgentFile) fail("Memory belongs to the Orvo's conversation");
  return s as Required<Pick<typeof s, "agentFiles" | "readAgentFile" | "writeAgentFile">>;
}

function soulOwner(c: Caller): string {
  if (!isOrvoChat(c) || c.services.isHabitRun(c.session.id)) fail("Only a Orvo's own conversation can manage its soul");
  return orvoOfCaller(c)?.id ?? fail("Only a Orvo's own conversation can manage its soul");
}

function memoryOwner(c: Caller): string {
  return orvoOfCaller(c)?.id ?? fail("Memory belongs to the Orvo's conversation");
}

const TOPIC = /^[A-Za-z0-9 ._-]{1,80}$/;

/** The file an action's `topic` names: a topic note, or MEMORY.md without one. */
function memoryFile(input: Input): string {
  if (!has(input, "topic")) return MEMORY_FILE;
  const topic = requiredText(input, "topic", 80).replace(/\.md$/i, "").trim();
  if (!TOPIC.test(topic) || topic.startsWith(".") || topic.toLowerCase() === "archive") fail("topic must be a short name of letters, numbers, spaces, dots and dashes");
  return `memory/${topic}.md`;
}

/** Read-modify-write of one memory file, three attempts on conflicts; nothing is written when the text stays. */
async function updateMemory<T>(c: Caller, orvo: string, file: string, change: (text: string) => { text: string; result: T }): Promise<T> {
  const f = files(c);
  for (let attempt = 1; ; attempt++) {
    const read = await f.readAgentFile(orvo, file);
    const start = read.text ?? (file === MEMORY_FILE || file === ARCHIVE_FILE ? "" : `# ${file.slice("memory/".length, -3)}\n\n`);
    const { text, result } = change(start);
    if (text === (read.text ?? "")) return result;
    try {
      await f.writeAgentFile(orvo, file, text, read.hash);
      return result;
    } catch (e) {
      if (!isConflict(e) || attempt >= 3) throw e;
    }
  }
}

/** After an add or a replace in MEMORY.md: moves what does not fit into the archive. */
async function archiveResult(c: Caller, orvo: string, keep: string, today: string): Promise<{ movedToArchive?: number; moved?: string[] }> {
  const f = files(c);
  const read = await f.readAgentFile(orvo, MEMORY_FILE);
  const { text, moved } = archiveOverflow(read.text ?? "", keep, today);
  if (!moved.length) return {};
  await updateMemory(c, orvo, ARCHIVE_FILE, (archive) => ({ text: appendToArchive(archive, moved, today), result: null }));
  try {
    await f.writeAgentFile(orvo, MEMORY_FILE, text, read.hash);
  } catch (e) {
    if (isConflict(e)) return {};
    throw e;
  }
  return { movedToArchive: moved.length, moved: moved.slice(0, 5) };
}

/** `since` as a date: a span like "7d" before now, or a date as given. */
export function sinceDate(value: string, now: Date = new Date()): string {
  const span = /^(\d{1,4})\s*([hdw])$/i.exec(value);
  if (span) {
    const hours = Number(span[1]) * { h: 1, d: 24, w: 168 }[span[2].toLowerCase() as "h" | "d" | "w"];
    return todayDate(new Date(now.getTime() - hours * 3_600_000));
  }
  if (/^\d{4}-\d{2}-\d{2}$/.test(value)) return value;
  return fail('since must be a date like 2026-10-01 or a span like "7d"');
}

function entryOf(input: Input, today: string): string {
  const fact = requiredText(input, "fact");
  const until = optionalText(input, "until", 10);
  return memoryEntry(fact, today, until ?? null);
}

// ---- habits -----------------------------------------------------------------------------

function habitOwner(c: Caller) {
  const habits = c.services.habits;
  if (!habits || !isOrvoChat(c)) fail("Only a Orvo's own conversation can manage its habits");
  return { habits: habits!, orvo: orvoOfCaller(c)?.id ?? fail("Only a Orvo's own conversation can manage its habits") };
}

const localTime = (at: number) => new Date(at).toLocaleString();

function habitSummary(h: Habit, runningSince?: number) {
  return {
    id: h.id,
    name: h.name,
    instructions: h.instructions,
    schedule: scheduleLabel(h.schedule),
    enabled: h.enabled,
    nextRun: h.enabled ? localTime(h.nextRunAt) : null,
    running: runningSince !== undefined,
    ...(h.lastRunAt !== undefined ? { lastRun: localTime(h.lastRunAt), lastOutcome: h.lastOutcome, ...(h.lastError ? { lastError: h.lastError } : {}) } : {}),
  };
}

const findHabit = (habits: readonly Habit[], id: string) => habits.find((h) => h.id === id) ?? fail("No habit with that id; run habits.list");

export const orvoActions: Record<string, Action> = {
  async "soul.read"(c) {
    const orvo = soulOwner(c);
    const loaded = await files(c).agentFiles(orvo);
    return { file: SOUL_FILE, text: loaded.soul ?? "", hash: loaded.soulHash };
  },
  async "soul.update"(c, input) {
    const orvo = soulOwner(c);
    if (typeof input.text !== "string" || input.text.length > 240_000) fail("text must be a string under 240000 characters");
    const expectedHash = requiredText(input, "expectedHash", 128);
    try {
      const hash = await files(c).writeAgentFile(orvo, SOUL_FILE, input.text as string, expectedHash);
      return { file: SOUL_FILE, updated: true, hash };
    } catch (e) {
      if (isConflict(e)) fail(SOUL_CONFLICT);
      throw e;
    }
  },
  async "memory.read"(c, input) {
    const orvo = memoryOwner(c);
    const file = memoryFile(input);
    const read = await files(c).readAgentFile(orvo, file);
    if (file !== MEMORY_FILE) return read.text === null ? fail("No such memory topic") : { file, text: read.text };
    const text = read.text ?? "";
    const loaded = await files(c).agentFiles(orvo);
    return { file, text, lines: memoryLines(text).length, notLoaded: memoryUsage(text).notLoaded, topics: loaded.topics };
  },
  async "memory.search"(c, input) {
    const orvo = memoryOwner(c);
    const query = has(input, "query") ? requiredText(input, "query", 500) : "";
    const since = has(input, "since") ? sinceDate(requiredText(input, "since", 20)) : undefined;
    const f = files(c);
    const loaded = await f.agentFiles(orvo);
    const paths = [MEMORY_FILE, ...loaded.topics.map((t) => `memory/${t}.md`), ARCHIVE_FILE];
    const texts = await Promise.all(paths.map(async (file) => ({ file, text: (await f.readAgentFile(orvo, file)).text ?? "" })));
    const hits = searchMemory(texts, query, since);
    return hits.length ? { hits } : { hits, note: "Nothing in memory matches. It may never have been saved." };
  },
  async "memory.add"(c, input) {
    const orvo = memoryOwner(c);
    const file = memoryFile(input);
    const today = todayDate();
    const entry = entryOf(input, today);
    const added = await updateMemory(c, orvo, file, (text) => {
      const next = addMemoryEntry(text, entry);
      return { text: next, result: next !== text };
    });
    if (!added) return { file, alreadyRemembered: true };
    return { file, added: entry, ...(file === MEMORY_FILE ? await archiveResult(c, orvo, entry, today) : {}) };
  },
  async "memory.replace"(c, input) {
    const orvo = memoryOwner(c);
    const file = memoryFile(input);
    const find = requiredText(input, "find", 2000);
    const today = todayDate();
    const entry = entryOf(input, today);
    await updateMemory(c, orvo, file, (text) => ({ text: supersedeMemoryEntry(text, find, entry, today), result: null }));
    return { file, superseded: find, added: entry, ...(file === MEMORY_FILE ? await archiveResult(c, orvo, entry, today) : {}) };
  },
  async "memory.remove"(c, input) {
    const orvo = memoryOwner(c);
    const file = memoryFile(input);
    const find = requiredText(input, "find", 2000);
    const removed = await updateMemory(c, orvo, file, (text) => {
      const out = removeMemoryEntry(text, find);
      return { text: out.text, result: out.removed };
    });
    return { file, removed };
  },
  async "habits.list"(c) {
    const { habits, orvo } = habitOwner(c);
    return { habits: (await habits.load(orvo)).map((h) => habitSummary(h, habits.running(orvo, h.id))) };
  },
  async "habits.add"(c, input) {
    const { habits, orvo } = habitOwner(c);
    const name = requiredText(input, "name", 80);
    const instructions = requiredText(input, "instructions", 4000);
    const schedule = parseHabitSchedule(input.schedule);
    const habit = await habits.update(orvo, (list) => {
      if (list.length >= HABIT_LIMIT) fail(`A Orvo can have at most ${HABIT_LIMIT} habits`);
      // A habit an agent writes runs unattended with full access: it waits for the user's Resume.
      const made = { ...newHabit(name, instructions, schedule, Date.now()), enabled: false };
      return { habits: [...list, made], result: made };
    });
    return { habit: habitSummary(habit) };
  },
  async "habits.update"(c, input) {
    const { habits, orvo } = habitOwner(c);
    const id = requiredText(input, "id", 128);
    const name = optionalText(input, "name", 80);
    const instructions = has(input, "instructions") ? requiredText(input, "instructions", 4000) : undefined;
    const schedule = has(input, "schedule") ? parseHabitSchedule(input.schedule) : undefined;
    if (has(input, "enabled") && typeof input.enabled !== "boolean") fail("enabled must be true or false");
    const habit = await habits.update(orvo, (list) => {
      const found = findHabit(list, id);
      if (input.enabled === true && !found.enabled) fail(HABIT_NEEDS_USER);
      const now = Date.now();
      const next: Habit = {
        ...found,
        ...(name !== undefined ? { name } : {}),
        ...(instructions !== undefined ? { instructions } : {}),
        ...(schedule ? { schedule, nextRunAt: nextScheduledRun(schedule, now) } : {}),
      };
      if (input.enabled === false) next.enabled = false;
      if (instructions !== undefined && instructions !== found.instructions) next.enabled = false;
      return { habits: list.map((h) => (h.id === id ? next : h)), result: next };
    });
    return { habit: habitSummary(habit, habits.running(orvo, habit.id)) };
  },
  async "habits.run"(c, input) {
    const { habits, orvo } = habitOwner(c);
    const id = requiredText(input, "id", 128);
    const since = habits.running(orvo, id);
    if (since !== undefined) fail(`That habit is already running (started ${new Date(since).toLocaleTimeString()}); its result will be posted here when it ends`);
    const habit = await habits.update(orvo, (list) => {
      const found = findHabit(list, id);
      if (!found.enabled) fail(HABIT_NEEDS_USER);
      const next = { ...found, runRequested: true };
      return { habits: list.map((h) => (h.id === id ? next : h)), result: next };
    });
    window.dispatchEvent(new Event(HABITS_CHECK_EVENT));
    return { habit: habitSummary(habit), note: "It starts now, on its own. Whatever it finds is posted to this chat, or nothing if there is nothing to say." };
  },
  async "habits.remove"(c, input) {
    const { habits, orvo } = habitOwner(c);
    const id = requiredText(input, "id", 128);
    const removed = await habits.update(orvo, (list) => {
      const found = findHabit(list, id);
      return { habits: list.filter((h) => h.id !== id), result: found.name };
    });
    return { removed };
  },
};
