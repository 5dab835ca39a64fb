// Removing one conversation from the window, with the store's commands
// answered at the process boundary and the harnesses' forget calls recorded
// by adapters registered for the harnesses involved.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { registerHarnessAdapter, resetHarnessClientForTests } from "../harness/client";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { resetSessionClientForTests } from "../sessionStore";
import { createLeaf, createSessionTab, leafIds, planEntry, type WorkspaceTab } from "../workspace";
import {
  ARCHIVE_SAVE_FAILED,
  createConversationRemover,
  planConversationRemoval,
  provideRemovalOrchestration,
  type RemovalChange,
  type RemovalOptions,
  type RemovalSnapshot,
} from "./removal";
import { newSession, type Session } from "../workspace";

let bridge: FakeBridge;
let events: string[];

beforeEach(() => {
  resetSessionClientForTests();
  events = [];
  bridge = new FakeBridge().install();
  bridge.handle("session_delete", () => null);
  bridge.handle("session_set_archived", () => null);
  bridge.handle("session_upsert", (args) => {
    const { id, cwd, harness, title } = args.session as Record<string, string>;
    return { id, cwd, harness, title, createdAt: 1, updatedAt: 2 };
  });
  for (const id of ["claude", "codex", "cursor"]) {
    registerHarnessAdapter({ id, live: true, sendTurn: async () => undefined, forgetSession: (s) => void events.push(`forget ${id} ${s}`) });
  }
});
afterEach(() => {
  provideRemovalOrchestration(null);
  resetHarnessClientForTests();
  delete window.__ORVEX__;
});

const used = (id: string, extra: Partial<Session> = {}): Session => ({
  ...newSession({ id, cwd: "/p", harness: "claude" }),
  blocks: [{ id: `${id}-u`, role: "user", text: "hello" }],
  ...extra,
});

const split = (ids: string[]): WorkspaceTab => ({
  ...createSessionTab(ids[0]),
  layout: { type: "split", id: "s", dir: "right", children: ids.map(createLeaf), sizes: ids.map(() => 1 / ids.length) },
});

/** A window whose state the flow reads and changes through its snapshot and apply. */
function window_(tabs: WorkspaceTab[], sessions: Session[], overrides: Partial<RemovalOptions> = {}) {
  let state: RemovalSnapshot = { tabs, sessions, activeTabId: tabs[0].id, dirtyFileIds: new Set() };
  const applied: RemovalChange[] = [];
  const options: RemovalOptions = {
    mode: "delete",
    replacement: { harness: "claude", cwd: "/p" },
    workspace: {
      snapshot: () => state,
      apply(change) {
        applied.push(change);
        events.push(`apply ${change.type}`);
        if (change.type === "stopped") state = { ...state, sessions: state.sessions.map((s) => (s.id === change.session.id ? change.session : s)) };
        if (change.type === "removed") state = { ...state, ...change.removal };
      },
    },
    confirm: async () => true,
    stop: async (id) => void events.push(`stop ${id}`),
    ...overrides,
  };
  return { options, applied, get: () => state, set: (patch: Partial<RemovalSnapshot>) => (state = { ...state, ...patch }) };
}

describe("removeConversation", () => {
  it("a refused confirmation stops nothing and calls no command", async () => {
    const w = window_([createSessionTab("a")], [used("a")], { confirm: async () => false });
    expect(await createConversationRemover(w.options).remove("a")).toBe(false);
    expect(bridge.calls).toEqual([]);
    expect(events).toEqual([]);
  });

  it("a delete stops the run and the turn, forgets every harness, deletes with the images and applies in order", async () => {
    const stoppedRuns: string[] = [];
    provideRemovalOrchestration({
      forSession: (id) => (id === "a" ? { leadId: "lead", status: "paused" } : null),
      stopRun: async (lead) => void stoppedRuns.push(lead),
      deleteSession: async (id, remove) => {
        events.push(`orchestration delete ${id}`);
        await remove();
      },
    });
    const a = used("a", {
      busy: true,
      pendingSwitch: { from: "codex" },
      queuedMessages: [{ id: "q", text: "next" } as never],
      blocks: [
        { id: "u", role: "user", text: "draw a cat" },
        { id: "img", role: "image", text: "", image: { path: "/data/generated-images/cat.png" } },
        { id: "h", role: "handoff", text: "", handoff: { from: "cursor", to: "claude", status: "preparing" } },
        { id: "r", role: "assistant", text: "drawing", streaming: true },
      ],
    });
    const w = window_([createSessionTab("a"), createSessionTab("b")], [a, used("b")]);
    expect(await createConversationRemover(w.options).remove("a")).toBe(true);
    expect(stoppedRuns).toEqual(["lead"]);
    expect(events).toEqual([
      "stop a",
      "apply stopped",
      "forget claude a",
      "forget codex a",
      "forget cursor a",
      "orchestration delete a",
      "apply orchestrationReleased",
      "apply removed",
    ]);
    const stopped = (w.applied[0] as { session: Session }).session;
    expect(stopped.busy).toBe(false);
    expect(stopped.queueStatus).toBe("paused");
    const handoff = stopped.blocks.find((b) => b.id === "h")!;
    expect((handoff.handoff as { status: string }).status).toBe("ready");
    expect(handoff.text).toContain("draw a cat");
    expect(bridge.calls.find((c) => c.name === "session_delete")?.args).toEqual({ sessionId: "a", imagePaths: ["/data/generated-images/cat.png"] });
    expect(w.applied[1]).toEqual({ type: "orchestrationReleased", leadId: "a" });
    const removed = w.applied[2] as Extract<RemovalChange, { type: "removed" }>;
    expect(removed.removal.tabs.map((t) => leafIds(t.layout))).toEqual([["b"]]);
    expect(removed.removal.sessions.map((s) => s.id)).toEqual(["b"]);
  });

  it("a conversation no longer in the window forgets the replacement's harness, or Cursor when it names none", async () => {
    const w = window_([createSessionTab("b")], [used("b")], { replacement: { cwd: "/p" } });
    await createConversationRemover(w.options).remove("gone");
    expect(events.filter((e) => e.startsWith("forget"))).toEqual(["forget cursor gone"]);
  });

  it("a failing delete reaches the caller and nothing after it runs", async () => {
    bridge.handle("session_delete", () => {
      throw new Error("disk I/O error");
    });
    const w = window_([createSessionTab("a"), createSessionTab("b")], [used("a"), used("b")]);
    await expect(createConversationRemover(w.options).remove("a")).rejects.toThrow("disk I/O error");
    expect(w.applied.map((c) => c.type)).toEqual(["stopped"]);
  });

  it("archive saves first and fails plainly when the save gives nothing", async () => {
    const w = window_([createSessionTab("a"), createSessionTab("b")], [used("a"), used("b")], { mode: "archive" });
    expect(await createConversationRemover(w.options).remove("a")).toBe(true);
    expect(bridge.calls.map((c) => c.name)).toEqual(["session_upsert", "session_set_archived"]);
    const removed = w.applied.at(-1) as Extract<RemovalChange, { type: "removed" }>;
    expect(removed.savedSummary?.id).toBe("a");
    expect(w.applied.map((c) => c.type)).toEqual(["stopped", "removed"]);

    bridge.handle("session_upsert", () => null);
    const v = window_([createSessionTab("c"), createSessionTab("b")], [used("c"), used("b")], { mode: "archive" });
    await expect(createConversationRemover(v.options).remove("c")).rejects.toThrow(ARCHIVE_SAVE_FAILED);
    expect(bridge.calls.filter((c) => c.name === "session_set_archived")).toHaveLength(1);
  });

  it("a tab whose file became dirty while the removal ran is kept, without the conversation", async () => {
    const tab: WorkspaceTab = { ...split(["a", "pane"]), editorPanes: [{ id: "pane", files: [{ id: "f", path: "/p/x.ts", cwd: "/p" }], activeFileId: "f" }] };
    const w = window_([tab, createSessionTab("b")], [used("a"), used("b")]);
    let closed: readonly WorkspaceTab[] = [];
    w.options.confirm = async (tabs) => ((closed = tabs), true);
    w.options.stop = async () => void w.set({ dirtyFileIds: new Set(["f"]) });
    await createConversationRemover(w.options).remove("a");
    expect(closed.map((t) => t.id)).toEqual([tab.id]);
    expect(w.get().tabs.map((t) => leafIds(t.layout))).toEqual([["pane"], ["b"]]);
  });
});

describe("planConversationRemoval", () => {
  const fresh = () => newSession({ id: "fresh", cwd: "/p" });
  const plan = (tabs: WorkspaceTab[], sessions: Session[], closable = () => true) =>
    planConversationRemoval(tabs, sessions, "a", tabs[0].id, "project", fresh, closable);

  it.each([
    ["a tab beside another of the project closes", [createSessionTab("a"), createSessionTab("b")], [["b"]], 1],
    ["the last tab starts over with a replacement", [createSessionTab("a")], [["fresh"]], 1],
    ["a split with another conversation only loses the leaf", [split(["a", "b"])], [["b"]], 0],
  ])("%s", (_name, tabs, layouts, closedCount) => {
    const result = plan(tabs, [used("a"), used("b")]);
    expect(result.tabs.map((t) => leafIds(t.layout))).toEqual(layouts);
    expect(result.closedTabs).toHaveLength(closedCount);
    expect(result.tabs.some((t) => t.id === result.activeTabId)).toBe(true);
  });

  it("closes the conversation's plan views elsewhere and keeps a tab with files that may not close", () => {
    const plans: WorkspaceTab = { ...split(["b", "pane"]), editorPanes: [{ id: "pane", files: [{ ...planEntry("a", "blk", "Plan", "/p"), id: "pl" }], activeFileId: "pl" }] };
    const files: WorkspaceTab = { ...split(["a", "ed"]), editorPanes: [{ id: "ed", files: [{ id: "f", path: "/p/x", cwd: "/p" }], activeFileId: "f" }] };
    const result = plan([plans, files], [used("a"), used("b")], () => false);
    expect(result.tabs.map((t) => leafIds(t.layout))).toEqual([["b"], ["ed"]]);
    expect(result.tabs[0].editorPanes).toEqual([]);
    expect(result.closedTabs).toEqual([]);
  });
});
