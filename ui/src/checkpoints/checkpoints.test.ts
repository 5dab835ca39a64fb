import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeBridge, flush } from "../harness/testing/fakeBridge";
import {
  notifyGitChanged,
  activeCheckpointTurns,
  beginCheckpointTurn,
  captureCheckpoint,
  finishCheckpointTurn,
  forgetCheckpoints,
  waitForCheckpoints,
} from "../git";
import { notifyReviewChanged, onReviewChanged } from "../review";
import type { TranscriptBlock } from "../transcript/reducer";
import { isFileEditTool, latestTurnEditedPaths } from "./editTools";
import { reviewStore } from "./reviewStore";
import { captureToolEdits } from "./toolEdits";
import { editedPathsBeforeSend } from "./turnHooks";

let bridge: FakeBridge;
let events: string[];
let offEvents: () => void;
beforeEach(() => {
  bridge = new FakeBridge().install();
  events = [];
  offEvents = onReviewChanged((id) => events.push(id));
  activeCheckpointTurns.clear();
});
afterEach(() => {
  offEvents();
  vi.useRealTimers();
  delete window.__ORVEX__;
});

/** A command the test answers by hand, in the order the calls arrived. */
function held(name: string) {
  const pending: { args: Record<string, unknown>; resolve(v: unknown): void; reject(e: unknown): void }[] = [];
  bridge.handle(name, (args) => new Promise((resolve, reject) => pending.push({ args, resolve, reject })));
  return pending;
}

const names = () => bridge.calls.map((c) => c.name);

describe("checkpoint wrappers", () => {
  it("sends one session's captures in call order past a failure while another session's run beside them", async () => {
    const pending = held("session_checkpoint_capture");
    const first = captureCheckpoint("s1", "/p", ["/p/a"]);
    const second = captureCheckpoint("s1", "/p", ["/p/b"]);
    void captureCheckpoint("s2", "/q", ["/q/c"]);
    await flush();
    expect(pending.map((p) => [p.args.sessionId, p.args.paths])).toEqual([["s1", ["/p/a"]], ["s2", ["/q/c"]]]);
    pending[0].reject(new Error("disk full"));
    await expect(first).rejects.toThrow("disk full");
    await flush();
    expect(pending[2].args.paths).toEqual(["/p/b"]);
    let idle = false;
    void waitForCheckpoints("s1").then(() => (idle = true));
    await flush();
    expect(idle).toBe(false);
    pending[2].resolve(null);
    await second;
    await flush();
    expect(idle).toBe(true);
  });

  it.each(["~", ""])("opens no turn in the folder %j and finishes such a turn at once", async (cwd) => {
    expect(await beginCheckpointTurn("s1", cwd, [])).toBeUndefined();
    await finishCheckpointTurn("s1", cwd);
    expect(bridge.calls).toEqual([]);
  });

  it("brackets a turn, announcing both ends, and a finish of an older turn leaves the newer one open", async () => {
    bridge.handle("session_checkpoint_begin_turn", () => null);
    bridge.handle("session_checkpoint_finish_turn", () => {
      throw new Error("gone");
    });
    const first = await beginCheckpointTurn("s1", "/p", ["/p/x"]);
    expect(bridge.calls[0].args).toEqual({ sessionId: "s1", cwd: "/p", turnId: first, editedPaths: ["/p/x"] });
    const second = await beginCheckpointTurn("s1", "/p");
    expect(bridge.calls[1].args).not.toHaveProperty("editedPaths");
    await finishCheckpointTurn("s1", "/p", { turnId: first });
    expect(activeCheckpointTurns.get("s1")?.id).toBe(second);
    await finishCheckpointTurn("s1", "/p");
    expect(bridge.calls[3].args.turnId).toBe(second);
    expect(activeCheckpointTurns.has("s1")).toBe(false);
    expect(events).toEqual(["s1", "s1", "s1", "s1"]);
  });

  it("sends a finish only after the stopping it waits for", async () => {
    bridge.handle("session_checkpoint_begin_turn", () => null);
    bridge.handle("session_checkpoint_finish_turn", () => null);
    await beginCheckpointTurn("s1", "/p");
    let stopped!: () => void;
    const after = new Promise<void>((r) => (stopped = r));
    const done = finishCheckpointTurn("s1", "/p", { after });
    await flush();
    expect(names()).toEqual(["session_checkpoint_begin_turn"]);
    stopped();
    await done;
    expect(names()).toEqual(["session_checkpoint_begin_turn", "session_checkpoint_finish_turn"]);
  });

  it("keeps a turn begun while a forget was on its way", async () => {
    bridge.handle("session_checkpoint_begin_turn", () => null);
    const forget = held("session_checkpoint_forget");
    await beginCheckpointTurn("s1", "/p");
    const forgetting = forgetCheckpoints("s1");
    const newer = beginCheckpointTurn("s1", "/p");
    await flush();
    forget[0].resolve(null);
    await forgetting;
    await newer;
    expect(activeCheckpointTurns.get("s1")?.id).toBe(await newer);
  });

  it("announces a change of one session or of every session", () => {
    notifyReviewChanged("s9");
    notifyReviewChanged();
    expect(events).toEqual(["s9", ""]);
  });
});

const user = (text: string, extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id: `u${text}`, role: "user", text, startedAt: 1, ...extra });
const tool = (paths: string[], extra: Partial<NonNullable<TranscriptBlock["tool"]>> = {}): TranscriptBlock => ({
  id: `t${paths.join()}`,
  role: "tool",
  text: "",
  tool: { kind: "edit", status: "completed", paths, ...extra },
});

describe("edit tools", () => {
  it.each([
    [{ preview: { kind: "write" } }, true],
    [{ kind: " Delete " }, true],
    [{ kind: "move" }, true],
    [{ kind: "other", title: "Update config.json" }, true],
    [{ kind: "", title: "edit: a.ts" }, true],
    [{ title: "Writer notes" }, false],
    [{ kind: "read", title: "Edit a.ts" }, false],
    [{ kind: "execute" }, false],
  ])("%j counts as an edit: %s", (facts, expected) => {
    expect(isFileEditTool(facts)).toBe(expected);
  });

  it("takes the latest turn's completed edits, a continuation joining the turn before", () => {
    const blocks = [
      user("one"),
      tool(["/p/old"]),
      user("two"),
      tool(["/p/a", "/p/b"], { preview: { path: "/p/a" } }),
      tool(["/p/failed"], { status: "failed" }),
      tool(["/p/read"], { kind: "read" }),
      user("Continue from where you left off."),
      tool(["/p/c"], { status: "success" }),
      user("later", { draft: true }),
      user("queued", { sentAt: 5, startedAt: undefined }),
    ];
    expect(latestTurnEditedPaths(blocks)).toEqual(["/p/a", "/p/b", "/p/c"]);
    expect(editedPathsBeforeSend([...blocks.slice(0, 4), user("three")])).toEqual(["/p/a", "/p/b"]);
  });

  it("prepares a running edit, captures a completed one and announces it even when the capture fails, a failed one only prepared", async () => {
    bridge.handle("session_checkpoint_prepare", () => null);
    bridge.handle("session_checkpoint_capture", () => {
      throw new Error("nope");
    });
    captureToolEdits("s1", "/p", { type: "tool.started", callId: "c1", kind: "edit", paths: ["/p/a"], preview: { kind: "write", path: "/p/a" } });
    // Updates often carry only the call id and the status.
    expect(captureToolEdits("s1", "/p", { type: "tool.updated", callId: "c1", status: "completed" })).toEqual({ editedPaths: ["/p/a"] });
    captureToolEdits("s1", "/p", { type: "tool.started", callId: "c2", kind: "write", paths: ["/p/b"] });
    captureToolEdits("s1", "/p", { type: "tool.updated", callId: "c2", status: "failed" });
    captureToolEdits("s1", "~", { type: "tool.started", callId: "c3", kind: "edit", paths: ["/x"] });
    captureToolEdits("s1", "/p", { type: "tool.started", callId: "c4", kind: "read", paths: ["/p/r"] });
    await flush();
    expect(bridge.calls.map((c) => [c.name.replace("session_checkpoint_", ""), c.args.paths])).toEqual([
      ["prepare", ["/p/a"]],
      ["capture", ["/p/a"]],
      ["prepare", ["/p/b"]],
      ["prepare", ["/p/b"]],
    ]);
    expect(events).toEqual(["s1"]);
  });
});

describe("review store", () => {
  const file = (path: string) => ({ path, relative: path.slice(3), status: "modified", additions: 1, deletions: 0, exact: true, undoable: true });

  it("folds a burst of notices into one status call 200 ms later and drops an answer an invalidation overtook", async () => {
    vi.useFakeTimers();
    const pending = held("session_checkpoint_status");
    let seen = 0;
    const off = reviewStore.subscribe("r1", "/p", undefined, () => seen++);
    await vi.advanceTimersByTimeAsync(0);
    expect(pending).toHaveLength(1);
    notifyReviewChanged("r1");
    pending[0].resolve({ files: [file("/p/old")] });
    await vi.advanceTimersByTimeAsync(0);
    expect(reviewStore.getSnapshot("r1", "/p").files).toEqual([]);
    notifyReviewChanged("other");
    notifyReviewChanged("");
    notifyGitChanged();
    await vi.advanceTimersByTimeAsync(199);
    expect(pending).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pending).toHaveLength(2);
    pending[1].resolve({ files: [file("/p/new")] });
    await vi.advanceTimersByTimeAsync(0);
    expect(reviewStore.getSnapshot("r1", "/p").files.map((f) => f.path)).toEqual(["/p/new"]);
    expect(seen).toBe(1);
    reviewStore.startTurn("r1", "/p");
    expect(reviewStore.getSnapshot("r1", "/p").files).toEqual([]);
    off();
  });

  it("keeps a failure's message as the entry's error and passes the scope as edited paths", async () => {
    bridge.handle("session_checkpoint_status", () => {
      throw new Error("Could not record workspace changes: full");
    });
    const off = reviewStore.subscribe("r2", "/p", JSON.stringify(["/p/a"]), () => undefined);
    await flush();
    expect(bridge.calls[0].args).toEqual({ sessionId: "r2", cwd: "/p", editedPaths: ["/p/a"] });
    expect(reviewStore.getSnapshot("r2", "/p")).toEqual({ files: [], error: "Could not record workspace changes: full" });
    off();
  });
});
