import { describe, expect, it } from "vitest";
import { createQuickLaunchDelivery, FIRST_RETRY_MS, INVALID_QUEUED, LAST_RETRY_MS, readQuickLaunch, type QuickLaunchRequest } from "./delivery";

const base = { prompt: "fix it", cwd: "/p", harness: "claude", reveal: false };
const file = { id: "a", name: "a.png", mimeType: "image/png", kind: "image", size: 3, path: "/tmp/a.png" };

describe("readQuickLaunch", () => {
  it.each([
    ["a plain launch", base, true],
    ["spaces with an attachment", { ...base, prompt: "  ", attachments: [file] }, true],
    ["spaces alone", { ...base, prompt: "  " }, false],
    ["no cwd", { ...base, cwd: " " }, false],
    ["an unknown harness", { ...base, harness: "vim" }, false],
    ["fx with attachments", { ...base, harness: "fx", attachments: [file] }, false],
    ["21 attachments", { ...base, attachments: Array.from({ length: 21 }, (_, i) => ({ ...file, id: `a${i}` })) }, false],
    ["an unsafe size", { ...base, attachments: [{ ...file, size: 2 ** 53 }] }, false],
    ["a blank path", { ...base, attachments: [{ ...file, path: " " }] }, false],
    ["worktree with a folder", { ...base, workspaceMode: "worktree", worktreeCwd: "/w" }, false],
    ["a base without worktree", { ...base, worktreeBase: "HEAD" }, false],
    ["worktree from a base", { ...base, workspaceMode: "worktree", worktreeBase: "main" }, true],
    ["an odd mode", { ...base, workspaceMode: "cloud" }, false],
  ])("%s", (_, value, ok) => {
    expect(readQuickLaunch(value) !== null).toBe(ok);
  });

  it("keeps only what a window runs", () => {
    const read = readQuickLaunch({ ...base, model: "", modelSettings: { effort: "high", n: 3 }, runtimeMode: "yolo", remoteControl: true, reveal: "yes", draft: true, intent: "plan" });
    expect(read).toEqual({ prompt: "fix it", cwd: "/p", harness: "claude", modelSettings: { effort: "high" }, remoteControl: true, reveal: false });
  });
});

/** A queue like the core's: take re-hands the oldest launch until it is acknowledged. */
function queue(...launches: { id: string; request: unknown }[]) {
  const items = [...launches];
  return {
    items,
    take: async () => items[0] ?? null,
    ack: async (id: string) => {
      const at = items.findIndex((l) => l.id === id);
      if (at >= 0) items.splice(at, 1);
    },
  };
}

function timers() {
  const waits: number[] = [];
  let pending: (() => void) | null = null;
  return {
    waits,
    setTimer: (fn: () => void, ms: number) => {
      waits.push(ms);
      pending = fn;
      return 1;
    },
    clearTimer: () => {
      pending = null;
    },
    fire: () => pending?.(),
  };
}

describe("the delivery loop", () => {
  it("accepts each launch once, with draft and intent from the taken value, and acknowledges it", async () => {
    const q = queue({ id: "1", request: { ...base, draft: true, intent: "plan" } }, { id: "2", request: base });
    const accepted: [QuickLaunchRequest, string][] = [];
    const d = createQuickLaunchDelivery({ ...q, accept: async (r, id) => void accepted.push([r, id]), failedForGood: () => false, report: () => {} });
    await d.run();
    expect(accepted.map(([r, id]) => [id, r.draft, r.intent])).toEqual([["1", true, "plan"], ["2", undefined, undefined]]);
    expect(q.items).toEqual([]);
  });

  it("retries a failed acceptance from 250 ms doubling to 30 s, and starts no second session after a lost acknowledgement", async () => {
    const q = queue({ id: "1", request: base });
    let fails = 9;
    let accepts = 0;
    let ackFails = 1;
    const t = timers();
    const d = createQuickLaunchDelivery({
      take: q.take,
      ack: async (id) => {
        if (ackFails-- > 0) throw new Error("the window reloaded");
        await q.ack(id);
      },
      accept: async () => {
        if (fails-- > 0) throw new Error("not yet");
        accepts++;
      },
      failedForGood: () => false,
      report: () => {},
      setTimer: t.setTimer,
      clearTimer: t.clearTimer,
    });
    await d.run();
    for (let i = 0; i < 10; i++) {
      t.fire();
      await new Promise((r) => setTimeout(r, 0));
    }
    expect(t.waits.slice(0, 9)).toEqual([250, 500, 1000, 2000, 4000, 8000, 16000, LAST_RETRY_MS, LAST_RETRY_MS]);
    expect(accepts).toBe(1);
    expect(q.items).toEqual([]);
    expect(d.retryDelay).toBe(FIRST_RETRY_MS);
  });

  it("shows a launch that can never be accepted, lets it go, and still delivers the next", async () => {
    const q = queue({ id: "1", request: { ...base, cwd: "/gone" } }, { id: "2", request: base });
    const reported: string[] = [];
    const accepted: string[] = [];
    const d = createQuickLaunchDelivery({
      ...q,
      accept: async (r, id) => {
        if (r.cwd === "/gone") throw new Error("Project folder not found: /gone. Reopen the folder to reconnect it.");
        accepted.push(id);
      },
      failedForGood: (e) => String((e as Error).message).startsWith("Project folder not found: "),
      report: (e) => reported.push((e as Error).message),
    });
    await d.run();
    expect(reported).toEqual(["Project folder not found: /gone. Reopen the folder to reconnect it."]);
    expect(accepted).toEqual(["2"]);
    expect(q.items).toEqual([]);
  });

  it("keeps an invalid launch queued and does not retry it", async () => {
    const q = queue({ id: "1", request: { ...base, harness: "vim" } });
    const t = timers();
    const reported: string[] = [];
    const d = createQuickLaunchDelivery({ ...q, accept: async () => {}, failedForGood: () => false, report: (e) => reported.push((e as Error).message), ...t });
    await d.run();
    expect(reported).toEqual([INVALID_QUEUED]);
    expect(t.waits).toEqual([]);
    expect(q.items.length).toBe(1);
  });
});
