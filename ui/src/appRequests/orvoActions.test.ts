import { describe, expect, it } from "vitest";
import { runAppAction } from "./dispatcher";
import { sinceDate, HABIT_NEEDS_USER, SOUL_CONFLICT } from "./orvoActions";
import { addSession, memoryWindow } from "./testing/memoryServices";
import { searchMemory, todayDate } from "../orvos";

const orvo = { id: "o1", sessionId: "orvo-chat", projects: ["/p/a"] };
const today = todayDate();

function orvoWindow() {
  const w = memoryWindow({ orvo, habitRun: "run-1" });
  const chat = addSession(w, { id: "orvo-chat", cwd: "/p/a" });
  const run = addSession(w, { id: "run-1", cwd: "/p/a" });
  const call = (action: string, input: unknown = {}, who = chat) => runAppAction(who, "r1", action, input, w.services);
  return { w, chat, run, call };
}

describe("an orvo's soul", () => {
  it("refuses a stale update and a habit run", async () => {
    const { w, run, call } = orvoWindow();
    w.files.set("SOUL.md", "# Soul\n");
    const read = (await call("soul.read")) as { hash: string; text: string };
    expect(read).toMatchObject({ file: "SOUL.md", text: "# Soul\n" });
    w.files.set("SOUL.md", "# Soul\nuser edit\n");
    await expect(call("soul.update", { text: "mine", expectedHash: read.hash })).rejects.toThrow(SOUL_CONFLICT);
    expect(w.files.get("SOUL.md")).toBe("# Soul\nuser edit\n");
    await expect(call("soul.read", {}, run)).rejects.toThrow("Only a Orvo's own conversation can manage its soul");
  });
});

describe("an orvo's memory", () => {
  it("remembers a fact once a day, redacted", async () => {
    const { w, call, run } = orvoWindow();
    expect(await call("memory.add", { fact: "db password=hunter2 for staging" })).toEqual({ file: "MEMORY.md", added: `- ${today} · db «redacted 16 chars» for staging` });
    expect(await call("memory.add", { fact: "db  password=hunter2 for staging" }, run)).toEqual({ file: "MEMORY.md", alreadyRemembered: true });
    expect(w.files.get("MEMORY.md")).toBe(`- ${today} · db «redacted 16 chars» for staging\n`);
  });

  it.each([
    [{ fact: "x".repeat(1001) }, "memory.add", "fact must be under 1000 characters"],
    [{ fact: "x", until: "2026.10.31" }, "memory.add", "until must be a date like 2026-10-31"],
    [{ fact: "x", topic: "archive" }, "memory.add", "topic must be a short name of letters, numbers, spaces, dots and dashes"],
    [{ find: "tea", fact: "y" }, "memory.replace", "2 entries contain that text; quote more of the one you mean"],
    [{ find: "coffee" }, "memory.remove", "No memory entry contains that text; read memory first"],
    [{ query: "the and with" }, "memory.search", "query needs at least one word of three letters or more"],
    [{ query: "tea", since: "soon" }, "memory.search", 'since must be a date like 2026-10-01 or a span like "7d"'],
  ])("refuses %j", async (input, action, message) => {
    const { w, call } = orvoWindow();
    const before = `- 2026-01-01 · green tea\n- 2026-01-02 · black tea\n- ~~2026-01-01 · coffee~~ · superseded 2026-01-02\n`;
    w.files.set("MEMORY.md", before);
    await expect(call(action, input)).rejects.toThrow(message);
    expect(w.files.get("MEMORY.md")).toBe(before);
  });

  it("moves a superseded entry to the archive when MEMORY.md is full", async () => {
    const { w, call } = orvoWindow();
    const lines = ["- ~~2026-01-01 · old~~ · superseded 2026-01-02", ...Array.from({ length: 199 }, (_, i) => `- 2026-01-03 · fact ${i}`)];
    w.files.set("MEMORY.md", `${lines.join("\n")}\n`);
    const result = (await call("memory.add", { fact: "brand new" })) as { movedToArchive: number; moved: string[] };
    expect(result.movedToArchive).toBe(1);
    expect(w.files.get("memory/archive.md")).toBe(`# Archive\n\n- ~~2026-01-01 · old~~ · superseded 2026-01-02 · moved ${today}\n`);
    expect(w.files.get("MEMORY.md")!.split("\n").filter(Boolean)).toHaveLength(200);
  });

  it("supersedes the one entry a replace finds", async () => {
    const { w, call } = orvoWindow();
    w.files.set("MEMORY.md", "- 2026-01-01 · green tea\n");
    await call("memory.replace", { find: "green", fact: "oolong tea" });
    expect(w.files.get("MEMORY.md")).toBe(`- ~~2026-01-01 · green tea~~ · superseded ${today}\n- ${today} · oolong tea\n`);
  });

  it("searches by words, needing two of four, and by date", () => {
    const files = [{ file: "MEMORY.md", text: "# Memory\n- 2026-01-05 · deploy staging server friday\n- 2026-01-01 · deploy docs\n- plain staging note" }];
    expect(searchMemory(files, "deploy staging server weekly").map((h) => h.line)).toEqual(["- 2026-01-05 · deploy staging server friday"]);
    expect(searchMemory(files, "deploy").map((h) => h.date)).toEqual(["2026-01-05", "2026-01-01"]);
    expect(searchMemory(files, "", "2026-01-03").map((h) => h.date)).toEqual(["2026-01-05"]);
    expect(sinceDate("7d", new Date(2026, 0, 10, 12))).toBe("2026-01-03");
  });
});

describe("an orvo's habits", () => {
  const schedule = { kind: "daily", time: "09:00" };

  it("stores an agent's habit paused until the user resumes it", async () => {
    const { w, call } = orvoWindow();
    const { habit } = (await call("habits.add", { name: "Check CI", instructions: "look", schedule })) as { habit: { id: string; enabled: boolean; nextRun: unknown } };
    expect(habit).toMatchObject({ enabled: false, nextRun: null });
    await expect(call("habits.update", { id: habit.id, enabled: true })).rejects.toThrow(HABIT_NEEDS_USER);
    await expect(call("habits.run", { id: habit.id })).rejects.toThrow(HABIT_NEEDS_USER);
    w.habits = w.habits.map((h) => ({ ...h, enabled: true }));
    expect(((await call("habits.update", { id: habit.id, instructions: "look harder" })) as { habit: { enabled: boolean } }).habit.enabled).toBe(false);
  });

  it("holds an orvo to twenty habits", async () => {
    const { call } = orvoWindow();
    for (let i = 0; i < 20; i++) await call("habits.add", { name: `h${i}`, instructions: "x", schedule });
    await expect(call("habits.add", { name: "h20", instructions: "x", schedule })).rejects.toThrow("A Orvo can have at most 20 habits");
  });
});
