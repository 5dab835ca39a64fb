import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { TaskRecord } from "../tasks";
import { EditorSaves, SAVE_DELAY_MS, type TaskEdits } from "./editorSaves";

const base: TaskRecord = { id: "t1", title: "Old", body: "", status: "todo", tags: [], createdAt: 1, updatedAt: 1, focusDays: [], subtasks: [] };

/** A store that keeps the task, normalises tags to lower case and answers when released. */
function store(options: { hold?: boolean; fail?: string } = {}) {
  let task = { ...base };
  const calls: TaskEdits[] = [];
  const waiting: (() => void)[] = [];
  let focused = false;
  const saves = new EditorSaves(task, {
    async update(_id, patch) {
      calls.push(patch);
      if (options.hold) await new Promise<void>((r) => waiting.push(r));
      if (options.fail) throw new Error(options.fail);
      const { today: _today, ...fields } = patch;
      task = { ...task, ...(fields as Partial<TaskRecord>), ...(patch.tags ? { tags: patch.tags.map((t) => t.toLowerCase()) } : {}), updatedAt: task.updatedAt + 1 };
      return task;
    },
    onError: (m) => (errors.push(m)),
    onChange: () => undefined,
    titleFocused: () => focused,
  });
  const errors: (string | null)[] = [];
  return { saves, calls, errors, release: () => waiting.shift()?.(), focus: (on: boolean) => (focused = on), stored: () => task };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the task editor's saves", () => {
  it("sends one save with the title only after 400 ms of quiet", async () => {
    const s = store();
    s.saves.edit({ title: "N" }, false);
    s.saves.edit({ title: "Ne" }, false);
    s.saves.edit({ title: "New" }, false);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS - 1);
    expect(s.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(s.calls).toEqual([{ title: "New" }]);
  });

  it("sends a waiting title together with a status change at once", async () => {
    const s = store();
    s.saves.edit({ title: "Typed" }, false);
    s.saves.edit({ status: "blocked" }, true);
    await settle();
    expect(s.calls).toEqual([{ title: "Typed", status: "blocked" }]);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS * 2);
    expect(s.calls).toHaveLength(1);
  });

  it("typing during a save sends a second save after the first returns", async () => {
    const s = store({ hold: true });
    s.saves.edit({ title: "One" }, true);
    await settle();
    s.saves.edit({ title: "One two" }, false);
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(s.calls).toEqual([{ title: "One" }]);
    s.release();
    await settle();
    expect(s.calls).toEqual([{ title: "One" }, { title: "One two" }]);
    s.release();
    await settle();
  });

  it("shows the store's tags after the save but keeps a title still being typed", async () => {
    const s = store();
    s.focus(true);
    s.saves.edit({ title: "Typ", tags: ["UI"] }, true);
    await settle();
    expect(s.saves.shown("tags")).toEqual(["ui"]);
    expect(s.saves.shown("title")).toBe("Typ");
  });

  it("a reload that already holds the pending values clears them without a save", async () => {
    const s = store();
    s.saves.edit({ body: "Same" }, false);
    s.saves.taskChanged({ ...base, body: "Same" });
    await vi.advanceTimersByTimeAsync(SAVE_DELAY_MS);
    expect(s.calls).toEqual([]);
    expect(s.saves.pending).toEqual({});
  });

  it("a flush on close within 400 ms still saves the text", async () => {
    const s = store();
    s.saves.edit({ body: "Draft" }, false);
    await s.saves.flush();
    expect(s.calls).toEqual([{ body: "Draft" }]);
  });

  it("a failed save keeps the edits, reports the error once and saves again on Retry", async () => {
    const s = store({ fail: "disk full" });
    s.saves.edit({ title: "Kept" }, true);
    await settle();
    expect(s.errors).toEqual(["Could not save task: disk full"]);
    expect(s.saves.shown("title")).toBe("Kept");
    expect(s.calls).toHaveLength(1);
    await s.saves.save();
    expect(s.calls).toHaveLength(2);
  });
});
