import { describe, expect, it } from "vitest";
import { FileWatcher } from "./watcher";

// The disk as `stat_files` sees it: a time per path, and each call recorded.
function disk(times: Record<string, number>) {
  const calls: string[][] = [];
  let gate: Promise<void> = Promise.resolve();
  const stat = async (paths: string[]) => {
    calls.push(paths);
    await gate;
    return paths.filter((p) => p in times).map((path) => ({ path, mtimeMs: times[path] }));
  };
  return { times, calls, stat, hold: () => { let open!: () => void; gate = new Promise((r) => (open = r)); return () => { gate = Promise.resolve(); open(); }; } };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function watcherOn(d: ReturnType<typeof disk>, visible = { value: true }) {
  return new FileWatcher(d.stat, () => visible.value);
}

describe("the file watcher", () => {
  it("reports a newly watched file once, then only real changes; two views share one read", async () => {
    const d = disk({ "/p/a.ts": 1 });
    const w = watcherOn(d);
    const heard: string[] = [];
    w.watch("/p/a.ts", () => heard.push("one"));
    await settle();
    expect(heard).toEqual(["one"]);
    w.watch("/p/a.ts", () => heard.push("two"));
    await settle();
    w.refresh();
    await settle();
    expect(heard).toEqual(["one"]);
    d.times["/p/a.ts"] = 2;
    d.calls.length = 0;
    w.refresh();
    await settle();
    expect(d.calls).toEqual([["/p/a.ts"]]);
    expect(heard).toEqual(["one", "one", "two"]);
  });

  it("reads 130 files in calls of 64, 64 and 2; a request during the pass runs once after it", async () => {
    const names = Array.from({ length: 130 }, (_, i) => `/p/f${i}`);
    const d = disk(Object.fromEntries(names.map((n) => [n, 1])));
    const visible = { value: false };
    const w = watcherOn(d, visible);
    for (const n of names) w.watch(n, () => {});
    visible.value = true;
    const release = d.hold();
    w.refresh();
    w.refresh(["/p/f1"]);
    w.refresh(["/p/f2"]);
    release();
    await settle();
    await settle();
    expect(d.calls.map((c) => c.length)).toEqual([64, 64, 2, 2]);
  });

  it("reports nothing after the view's own save, and a change made while hidden on the next focus", async () => {
    const d = disk({ "/p/a.ts": 1 });
    const visible = { value: true };
    const w = watcherOn(d, visible);
    let heard = 0;
    w.watch("/p/a.ts", () => heard++);
    await settle();
    d.times["/p/a.ts"] = 2;
    await w.record("/p/a.ts");
    w.refresh();
    await settle();
    expect(heard).toBe(1);
    visible.value = false;
    d.times["/p/a.ts"] = 3;
    w.refresh();
    await settle();
    expect(heard).toBe(1);
    visible.value = true;
    w.refresh();
    await settle();
    expect(heard).toBe(2);
  });

  it("a forced report calls the views at once, also while hidden, and its read does not report again", async () => {
    const d = disk({ "C:/Work/a.ts": 1 });
    const visible = { value: true };
    const w = watcherOn(d, visible);
    let heard = 0;
    w.watch("C:/Work/a.ts", () => heard++);
    await settle();
    visible.value = false;
    d.calls.length = 0;
    w.notify(["c:\\work\\A.ts"]);
    expect(heard).toBe(2);
    expect(d.calls).toEqual([]);
    visible.value = true;
    d.times["C:/Work/a.ts"] = 5;
    w.notify(["C:/Work/a.ts"]);
    await settle();
    expect(heard).toBe(3);
    expect(d.calls).toEqual([["C:/Work/a.ts"]]);
  });
});
