import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createInFlightWriter, createSessionPersistence, createSnapshotAutosave } from "./persistence";
import { newSession, type Session } from "../workspace";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("snapshot autosave", () => {
  it("two changes 100 ms apart give one write 250 ms after the second; an identical text is not written", async () => {
    const writes: [number, string][] = [];
    const start = Date.now();
    const autosave = createSnapshotAutosave(async (text) => void writes.push([Date.now() - start, text]));
    autosave.schedule("a");
    vi.advanceTimersByTime(100);
    autosave.schedule("b");
    vi.advanceTimersByTime(249);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual([[350, "b"]]);
    autosave.schedule("b");
    vi.advanceTimersByTime(1000);
    expect(writes).toHaveLength(1);
  });

  it("a failed write is ignored", async () => {
    const autosave = createSnapshotAutosave(() => Promise.reject(new Error("disk full")));
    autosave.schedule("a");
    await vi.advanceTimersByTimeAsync(300);
  });
});

describe("session persistence", () => {
  const user = (id: string) => ({ id, role: "user" as const, text: "hi" });
  const withBlocks = (s: Session, ...ids: string[]): Session => ({ ...s, blocks: ids.map(user) });

  function harness() {
    const written: [number, string][] = [];
    const start = Date.now();
    const p = createSessionPersistence({
      write: async (s) => {
        written.push([Date.now() - start, s.id]);
        return true;
      },
      key: (s) => JSON.stringify([s.blocks.length, s.providerSessionId, s.title, s.queuedMessages]),
      persistable: (s) => s.blocks.length > 0,
    });
    return { p, written };
  }

  it.each<[string, (s: Session) => Session, number]>([
    ["an idle change waits for the batch", (s) => ({ ...s, title: "renamed" }), 650],
    ["a new provider binding is written at once", (s) => ({ ...s, providerSessionId: "conv-1" }), 0],
    ["a new user turn is written at once", (s) => withBlocks(s, "u1", "u2"), 0],
    ["a queue change is written at once", (s) => ({ ...s, queuedMessages: [] }), 0],
  ])("%s", async (_name, change, at) => {
    const { p, written } = harness();
    const s = withBlocks(newSession({ id: "s", cwd: "/p" }), "u1");
    p.observe([s], new Set(["s"]), true);
    vi.advanceTimersByTime(100);
    p.observe([change(s)], new Set(["s"]));
    await vi.advanceTimersByTimeAsync(1000);
    expect(written).toEqual([[100 + at, "s"]]);
  });

  it("the end of a turn is written at once", async () => {
    const { p, written } = harness();
    const s = { ...withBlocks(newSession({ id: "s", cwd: "/p" }), "u1"), busy: true };
    p.observe([s], new Set(["s"]), true);
    p.observe([{ ...s, busy: false, blocks: [...s.blocks, { id: "a1", role: "assistant" as const, text: "done" }] }], new Set(["s"]));
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toEqual([[0, "s"]]);
  });

  it("a session that appears without being read from the store is written in the next batch; restored and stored ones only when they change", async () => {
    const written: string[] = [];
    const p = createSessionPersistence({
      write: async (s) => {
        written.push(s.id);
        return true;
      },
      key: (s) => JSON.stringify([s.blocks.length, s.title]),
      persistable: (s) => s.blocks.length > 0,
      stored: (id) => id === "opened",
    });
    const make = (id: string) => withBlocks(newSession({ id, cwd: "/p" }), "u1");
    const restored = make("restored");
    p.observe([restored], new Set(), true);
    const later = [restored, make("imported-1"), make("imported-2"), make("opened"), newSession({ id: "blank", cwd: "/p" })];
    p.observe(later, new Set(["imported-2"]));
    await vi.advanceTimersByTimeAsync(649);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(written).toEqual(["imported-1", "imported-2"]);
    p.observe(later.map((s) => (s.id === "restored" ? { ...s, title: "renamed" } : s)), new Set());
    await vi.advanceTimersByTimeAsync(650);
    expect(written).toEqual(["imported-1", "imported-2", "restored"]);
  });

  it("the batch waits 650 ms after the last change and skips busy sessions", async () => {
    const { p, written } = harness();
    const a = withBlocks(newSession({ id: "a", cwd: "/p" }), "u1");
    const b = withBlocks(newSession({ id: "b", cwd: "/p" }), "u1");
    p.observe([a, b], new Set(["a", "b"]), true);
    p.observe([{ ...a, title: "x" }, b], new Set(["a", "b"]));
    vi.advanceTimersByTime(400);
    p.observe([{ ...a, title: "x" }, { ...b, title: "y", busy: true }], new Set(["a", "b"]));
    await vi.advanceTimersByTimeAsync(649);
    expect(written).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(written).toEqual([[1050, "a"]]);
  });
});

describe("in-flight list", () => {
  it("is written only when the newline-joined ids change, and once empty after being non-empty", () => {
    const writes: string[][] = [];
    const w = createInFlightWriter(async (list) => void writes.push(list.map((e) => e.sessionId)));
    const e = (id: string) => ({ sessionId: id, cwd: "/p" });
    w.update([]);
    w.update([e("a")]);
    w.update([e("a")]);
    w.update([e("a"), e("b")]);
    w.update([]);
    w.update([]);
    expect(writes).toEqual([["a"], ["a", "b"], []]);
  });
});
