import { FakeBridge, flush, useFakeBridge } from "../harness/testing/fakeBridge";
import type { TranscriptBlock } from "../transcript/reducer";
import {
  DELETED_MARK_MS,
  NATIVE_BINDING_MISSING,
  NATIVE_SAVE_REFUSED,
  deleteStoredSession,
  fetchToolDetail,
  flushSessionWrites,
  loadSession,
  persistNativeConversation,
  resetSessionClientForTests,
  saveWorkspaceSnapshot,
  searchSessions,
  setInFlightSessions,
  setOrvoSessionTest,
  setSessionArchived,
  setSessionLinkedWorkItem,
  setSessionPinned,
  trySaveSession,
  type LiveSession,
} from "./index";

const fake = useFakeBridge(() => {
  resetSessionClientForTests();
  setOrvoSessionTest(() => false);
});
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  bridge.handle("session_upsert", (a) => ({ id: (a.session as { id: string }).id, harness: "codex", title: "t" }));
  bridge.handle("orvo_session_upsert", (a) => ({ id: (a.session as { id: string }).id, harness: "claude" }));
  bridge.handle("session_delete", () => null);
});

const user = (id: string, extra: Partial<TranscriptBlock> = {}): TranscriptBlock => ({ id, role: "user", text: `say ${id}`, ...extra });
const answer = (id: string): TranscriptBlock => ({ id, role: "assistant", text: `answer ${id}` });

function session(over: Partial<LiveSession> = {}): LiveSession {
  return { id: "s1", cwd: "/work/p/", harness: "codex", model: "m", runtimeMode: "auto", title: "T", blocks: [user("u1"), answer("a1")], ...over };
}

// A handler whose answers the test releases one by one.
function held(name: string) {
  const waiting: { resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  bridge.handle(name, () => new Promise((resolve, reject) => waiting.push({ resolve, reject })));
  return waiting;
}

const sent = (name: string) => bridge.commands(name).map((c) => c.args);
const names = () => bridge.calls.map((c) => c.name);

describe("saves", () => {
  it.each([
    ["no user block", session({ blocks: [answer("a1")] })],
    ["a remote folder", session({ cwd: "remote://box/p" })],
    ["the home folder", session({ cwd: "~" })],
    ["an ephemeral chat", session({ ephemeral: true })],
    ["an inbox question", session({ inboxAsk: true })],
  ])("sends nothing for %s", async (_name, s) => {
    expect(await trySaveSession(s)).toBeNull();
    expect(bridge.calls).toEqual([]);
  });

  it("saves a side chat without a user block, the folder normalised and the summary normalised", async () => {
    const summary = await trySaveSession(session({ blocks: [], sidechat: { sourceSessionId: "src", sourceTitle: "Source" } }));
    expect(summary).toMatchObject({ id: "s1", harness: "codex", runtimeMode: "supervised", additions: 0, deletions: 0 });
    const record = sent("session_upsert")[0].session as Record<string, unknown>;
    expect(Object.keys(record)).toEqual(["id", "cwd", "harness", "model", "modelSettings", "runtimeMode", "title", "sidechat", "blocks"]);
    expect(record.cwd).toBe("/work/p");
  });

  it.each([
    ["steering", "paused"],
    ["resuming", "paused"],
    ["held", "held"],
    [undefined, "active"],
  ])("saves queue status %s as %s, and sends no queue members for an empty queue", async (status, saved) => {
    const queued = [{ id: "q1", blockId: "b1", text: "next" }];
    await trySaveSession(session({ queuedMessages: queued, queueStatus: status as LiveSession["queueStatus"] }));
    await trySaveSession(session({ queuedMessages: [], queueStatus: status as LiveSession["queueStatus"] }));
    const [withQueue, empty] = sent("session_upsert").map((a) => a.session as Record<string, unknown>);
    expect(withQueue.queueStatus).toBe(saved);
    expect(withQueue.queuedMessages).toEqual(queued);
    expect("queuedMessages" in empty || "queueStatus" in empty).toBe(false);
  });

  it("stamps the lead on the first user block of a worker without changing the live block", async () => {
    const s = session({ orchestrationLeadId: "lead-1", blocks: [answer("a0"), user("u1"), user("u2")] });
    await trySaveSession(s);
    const blocks = (sent("session_upsert")[0].session as { blocks: TranscriptBlock[] }).blocks;
    expect(blocks.map((b) => b.orchestrationLeadId)).toEqual([undefined, "lead-1", undefined]);
    expect(s.blocks[1].orchestrationLeadId).toBeUndefined();
  });

  it("keeps one session's saves, deletes, archive changes and links in call order even when one fails; pinning does not wait", async () => {
    const upserts = held("session_upsert");
    const archives = held("session_set_archived");
    bridge.handle("session_set_linked_work_item", () => null);
    bridge.handle("session_set_pinned", () => null);
    const first = trySaveSession(session());
    const archived = setSessionArchived("s1", true);
    const linked = setSessionLinkedWorkItem("s1", { kind: "issue", repo: "o/r", number: 3 });
    const pinned = setSessionPinned("s1", true);
    await pinned;
    await flush();
    expect(names().sort()).toEqual(["session_set_pinned", "session_upsert"]);
    upserts[0].reject("disk full");
    await expect(first).rejects.toBe("disk full");
    await flush();
    expect(names().slice(2)).toEqual(["session_set_archived"]);
    archives[0].resolve(null);
    await archived;
    await linked;
    expect(names().slice(2)).toEqual(["session_set_archived", "session_set_linked_work_item"]);
    expect(sent("session_set_linked_work_item")[0].linkedWorkItem).toEqual({ kind: "issue", repo: "o/r", number: 3, url: "https://github.com/o/r/issues/3" });
  });

  it("lets another session's save pass a pending one", async () => {
    const upserts = held("session_upsert");
    void trySaveSession(session());
    void trySaveSession(session({ id: "s2" }));
    await flush();
    expect(sent("session_upsert").map((a) => (a.session as { id: string }).id)).toEqual(["s1", "s2"]);
    upserts.forEach((u) => u.resolve(null));
    await flushSessionWrites();
  });
});

describe("orvo saves", () => {
  beforeEach(() => setOrvoSessionTest((id) => id === "orvo-1"));
  const orvo = (blocks: TranscriptBlock[], over: Partial<LiveSession> = {}) => session({ id: "orvo-1", harness: "claude", blocks, ...over });
  const last = () => sent("orvo_session_upsert").at(-1)!;
  const sentIds = () => (last().session as { blocks: TranscriptBlock[] }).blocks.map((b) => b.id);

  it("sends only what changed after the unchanged prefix", async () => {
    const blocks = [user("u1"), answer("a1")];
    await trySaveSession(orvo(blocks, { orvoTranscript: { firstBlockId: "stored-0" } }));
    expect(last()).toMatchObject({ afterBlockId: null, fromBlockId: "stored-0", blocksChanged: true, appendOnly: false });
    expect(sentIds()).toEqual(["u1", "a1"]);

    await trySaveSession(orvo(blocks));
    expect(last()).toMatchObject({ afterBlockId: "a1", fromBlockId: null, blocksChanged: false, appendOnly: false });
    expect(sentIds()).toEqual([]);

    const appended = [...blocks, user("u2")];
    await trySaveSession(orvo(appended));
    expect(last()).toMatchObject({ afterBlockId: "a1", fromBlockId: null, blocksChanged: true, appendOnly: false });
    expect(sentIds()).toEqual(["u2"]);

    const replaced = [user("u1"), ...appended.slice(1)];
    await trySaveSession(orvo(replaced));
    expect(last()).toMatchObject({ afterBlockId: null, fromBlockId: "u1", blocksChanged: true, appendOnly: false });
    expect(sentIds()).toEqual(["u1", "a1", "u2"]);
  });

  it("starts from the loaded blocks, and a failed save keeps the last stored list", async () => {
    bridge.handle("orvo_session_get", () => ({ id: "orvo-1", cwd: "/p", harness: "claude", blocks: [user("u1"), { id: "x", role: "approval", approval: {} }], orvoTranscript: { firstBlockId: "u1" } }));
    const loaded = (await loadSession("orvo-1"))!;
    expect(loaded.blocks.map((b) => b.id)).toEqual(["u1"]);
    bridge.handle("orvo_session_upsert", () => {
      throw new Error("locked");
    });
    const next = { ...loaded, blocks: [...loaded.blocks, answer("a1")] };
    await expect(trySaveSession(next)).rejects.toThrow("locked");
    bridge.handle("orvo_session_upsert", () => null);
    expect(await trySaveSession(next)).toBeNull();
    expect(last()).toMatchObject({ afterBlockId: "u1", blocksChanged: true });
    expect(sentIds()).toEqual(["a1"]);
  });

  it("appends only when the stored list is empty", async () => {
    await trySaveSession(orvo([], { orvoTranscript: {} }));
    expect(last()).toMatchObject({ fromBlockId: null, blocksChanged: true, appendOnly: false });
    await trySaveSession(orvo([user("u1")]));
    expect(last()).toMatchObject({ afterBlockId: null, fromBlockId: null, blocksChanged: true, appendOnly: true });
  });
});

describe("deletes", () => {
  it("turns saves within a minute after the delete into no-ops", async () => {
    vi.useFakeTimers();
    await deleteStoredSession("s1", ["/img/a.png"]);
    expect(sent("session_delete")).toEqual([{ sessionId: "s1", imagePaths: ["/img/a.png"] }]);
    expect(await trySaveSession(session())).toBeNull();
    await vi.advanceTimersByTimeAsync(DELETED_MARK_MS - 1);
    expect(await trySaveSession(session())).toBeNull();
    expect(sent("session_upsert")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await trySaveSession(session())).not.toBeNull();
  });

  it("drops a deleted lead from the worker's blocks", async () => {
    await deleteStoredSession("lead-1");
    await trySaveSession(session({ id: "w1", blocks: [user("u1", { orchestrationLeadId: "lead-1" }), user("u2", { orchestrationLeadId: "lead-2" })] }));
    const blocks = (sent("session_upsert")[0].session as { blocks: TranscriptBlock[] }).blocks;
    expect(blocks.map((b) => b.orchestrationLeadId)).toEqual([undefined, "lead-2"]);
  });

  it("leaves no mark when the delete fails", async () => {
    bridge.handle("session_delete", () => {
      throw new Error("busy");
    });
    await expect(deleteStoredSession("s1")).rejects.toThrow("busy");
    expect(await trySaveSession(session())).not.toBeNull();
  });

  it("waits for the pending writes of the session and of its workers", async () => {
    const upserts = held("session_upsert");
    const worker = trySaveSession(session({ id: "w1", orchestrationLeadId: "lead-1" }));
    const own = trySaveSession(session({ id: "lead-1" }));
    await flush();
    const deleted = deleteStoredSession("lead-1");
    const late = trySaveSession(session({ id: "lead-1" }));
    await flush();
    expect(names()).toEqual(["session_upsert", "session_upsert"]);
    upserts[1].resolve(null);
    await own;
    await flush();
    expect(names()).not.toContain("session_delete");
    upserts[0].resolve(null);
    await worker;
    await deleted;
    expect(await late).toBeNull();
    expect(names()).toEqual(["session_upsert", "session_upsert", "session_delete"]);
  });
});

describe("native conversations", () => {
  beforeEach(() => {
    bridge.handle("provider_sessions_for_session", () => ({ key: "claude:default:abc", cwd: "/work/p" }));
    bridge.handle("provider_sessions_validate_source", () => null);
  });
  const native = (over: Partial<LiveSession> = {}) => session({ harness: "claude", ...over });

  it.each([
    ["an ephemeral chat", native({ ephemeral: true })],
    ["an inbox question", native({ inboxAsk: true })],
    ["a remote folder", native({ cwd: "remote://box/p" })],
    ["another harness", native({ harness: "cursor" })],
  ])("refuses %s", async (_name, s) => {
    await expect(persistNativeConversation(s)).rejects.toThrow(NATIVE_SAVE_REFUSED);
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    ["no binding", null],
    ["a binding without folder", { key: "k" }],
    ["a binding of another folder", { key: "k", cwd: "/work/other" }],
  ])("fails on %s", async (_name, binding) => {
    bridge.handle("provider_sessions_for_session", () => binding);
    await expect(persistNativeConversation(native())).rejects.toThrow(NATIVE_BINDING_MISSING);
    expect(names()).toEqual(["provider_sessions_for_session"]);
  });

  it("validates the source for the account, fails with its message, then saves", async () => {
    bridge.handle("provider_sessions_validate_source", () => {
      throw new Error("The conversation file is gone");
    });
    await expect(persistNativeConversation(native())).rejects.toThrow("The conversation file is gone");
    bridge.handle("provider_sessions_validate_source", () => null);
    expect(await persistNativeConversation(native({ providerAccountId: "work", blocks: [answer("a")] }))).toMatchObject({ id: "s1" });
    expect(sent("provider_sessions_validate_source")).toEqual([
      { key: "claude:default:abc", provider: "claude", accountId: "default" },
      { key: "claude:default:abc", provider: "claude", accountId: "work" },
    ]);
    expect(sent("session_upsert")).toHaveLength(1);
  });
});

describe("reads", () => {
  it("searches only for a non-blank query and never sends a null owner", async () => {
    bridge.handle("session_search", () => ({ hits: "none", truncated: 1 }));
    expect(await searchSessions({ query: "  \t", searchOwner: "o" })).toEqual({ hits: [], truncated: false });
    expect(bridge.calls).toEqual([]);
    expect(await searchSessions({ query: " needle ", searchOwner: null, cwd: "~", includeArchived: false })).toEqual({ hits: [], truncated: true });
    await searchSessions({ query: "x", searchOwner: "sidebar", cwd: "/p/", includeArchived: true });
    expect(sent("session_search").map((a) => a.options)).toEqual([
      { query: "needle" },
      { query: "x", searchOwner: "sidebar", cwd: "/p", includeArchived: true },
    ]);
  });

  it("serves a cached tool detail without a call and evicts the least recently used", async () => {
    const details: Record<string, string> = { b1: "x".repeat(1_500_000), b2: "y".repeat(600_000), b3: "z" };
    bridge.handle("session_tool_detail", (a) => details[a.blockId as string] ?? null);
    expect(await fetchToolDetail("s1", "b1")).toHaveLength(1_500_000);
    expect(await fetchToolDetail("s1", "b1")).toHaveLength(1_500_000);
    expect(sent("session_tool_detail")).toEqual([{ sessionId: "s1", blockId: "b1", stepId: null }]);
    await fetchToolDetail("s1", "b2", "step-1");
    await fetchToolDetail("s1", "b2", "step-1");
    await fetchToolDetail("s1", "b1");
    expect(sent("session_tool_detail").map((a) => a.blockId)).toEqual(["b1", "b2", "b1"]);
  });

  it("writes the in-flight list and the snapshot one call after another, past failures", async () => {
    const lists = held("session_set_in_flight");
    const first = setInFlightSessions([{ sessionId: "a", cwd: "/p/" }]);
    const second = setInFlightSessions([]);
    await flush();
    expect(sent("session_set_in_flight")).toEqual([{ sessions: [{ sessionId: "a", cwd: "/p" }] }]);
    lists[0].reject("no");
    await expect(first).rejects.toBe("no");
    await flush();
    lists[1].resolve(null);
    await second;
    expect(sent("session_set_in_flight")).toHaveLength(2);
    bridge.handle("workspace_set_snapshot", (a) => {
      if (a.snapshot === 1) throw new Error("x");
      return null;
    });
    await expect(saveWorkspaceSnapshot(1)).rejects.toThrow("x");
    await saveWorkspaceSnapshot({ tabs: [] });
    expect(sent("workspace_set_snapshot").map((a) => a.snapshot)).toEqual([1, { tabs: [] }]);
  });
});
