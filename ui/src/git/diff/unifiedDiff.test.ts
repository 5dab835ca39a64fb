import { describe, expect, it } from "vitest";
import { computeUnifiedDiff } from "./lineDiff";
import { DIFF_CANCELLED, DIFF_CRASHED, UnifiedDiffQueue } from "./unifiedDiff";
import { relativeToFolder } from "./fileDiff";

/**
 * A stand-in for the browser's Worker (jsdom has none): it answers with the
 * real diff when told to, and can crash.
 */
class StandInWorker {
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  received: { id: number; original: string; current: string }[] = [];
  terminated = false;
  postMessage(data: { id: number; original: string; current: string }) {
    this.received.push(data);
  }
  answer() {
    const job = this.received.at(-1)!;
    this.onmessage?.({ data: { id: job.id, result: computeUnifiedDiff(job.original, job.current) } } as MessageEvent);
  }
  crash() {
    this.onerror?.(new Event("error"));
  }
  terminate() {
    this.terminated = true;
  }
}

function queue() {
  const workers: StandInWorker[] = [];
  const q = new UnifiedDiffQueue(() => {
    const w = new StandInWorker();
    workers.push(w);
    return w as unknown as Worker;
  });
  return { q, workers, sent: () => workers.flatMap((w) => w.received.map((r) => r.original)) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the diff worker queue", () => {
  it("runs one job at a time, waiting jobs by priority and then age", async () => {
    const { q, workers, sent } = queue();
    const done: string[] = [];
    const run = (name: string, priority: number) => q.request(name, name + "!", undefined, priority).then((r) => done.push(`${name}:${r.additions}`));
    const all = [run("a", 1), run("b", 1), run("c", 0)];
    for (let i = 0; i < 3; i++) {
      workers[0].answer();
      await settle();
    }
    await Promise.all(all);
    expect(sent()).toEqual(["a", "c", "b"]);
    expect(done).toEqual(["a:1", "c:1", "b:1"]);
    expect(workers.length).toBe(1);
  });

  it("rejects aborted jobs with the cancel message; aborting the running job ends its worker", async () => {
    const { q, workers, sent } = queue();
    const running = new AbortController();
    const waiting = new AbortController();
    const first = q.request("one", "two", running.signal);
    const second = q.request("three", "four", waiting.signal);
    const third = q.request("five", "six");
    waiting.abort();
    await expect(second).rejects.toThrow(DIFF_CANCELLED);
    running.abort();
    await expect(first).rejects.toThrow(DIFF_CANCELLED);
    expect(workers[0].terminated).toBe(true);
    // The next job gets a new worker.
    expect(workers.length).toBe(2);
    workers[1].answer();
    expect((await third).additions).toBe(1);
    expect(sent()).toEqual(["one", "five"]);
  });

  it("fails the running and every waiting job when the worker crashes, then starts afresh", async () => {
    const { q, workers } = queue();
    const jobs = [q.request("a", "b"), q.request("c", "d")];
    workers[0].crash();
    for (const job of jobs) await expect(job).rejects.toThrow(DIFF_CRASHED);
    const again = q.request("x", "y");
    workers[1].answer();
    expect((await again).deletions).toBe(1);
  });
});

describe("relativeToFolder", () => {
  it.each([
    ["/repo/src/a.ts", "/repo", "src/a.ts"],
    ["/repo/src/a.ts", "/repo/", "src/a.ts"],
    ["C:\\repo\\src\\a.ts", "C:\\repo", "src/a.ts"],
    ["src/a.ts", "/repo", "src/a.ts"],
    ["/repository/a.ts", "/repo", "/repository/a.ts"],
  ])("%s in %s is %s", (path, cwd, relative) => expect(relativeToFolder(path, cwd)).toBe(relative));
});
