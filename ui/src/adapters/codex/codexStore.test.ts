import { resetHarnessClientForTests } from "../../harness/client";
import { useFakeBridge, type FakeBridge } from "../../harness/testing/fakeBridge";
import { RpcPeer } from "../../harness/testing/rpcPeer";
import { codexStoreConnection, withoutNulls } from "./codexStore";
import { isThreadNotFound } from "./codexTranslate";

const fake = useFakeBridge(resetHarnessClientForTests);
let bridge: FakeBridge;
beforeEach(() => {
  bridge = fake();
  bridge.handle("harness_resolve_codex", () => "/usr/bin/codex");
});

let n = 0;
const peerFor = (sessionId: string, methods: Record<string, (p: Record<string, unknown>) => unknown>) =>
  new RpcPeer(bridge, `${sessionId}:codex-store:default`, { initialize: () => ({}), ...methods }, false);

describe("orvo Codex store connection", () => {
  it("moves a thread: archived in the normal store, copied with its descendants, config without nulls", async () => {
    const sessionId = `s${++n}`;
    bridge.handle("codex_orvo_store_prepare", () => ({ home: "/data/codex-orvos/default", hasThread: false }));
    bridge.handle("codex_orvo_store_copy", () => null);
    const peer = peerFor(sessionId, {
      "config/read": () => ({ config: { model: null, features: { x: null, y: true }, list: [1, null], sqlite_home: "/n" } }),
      "thread/read": (p) => ({ thread: { id: p.threadId, path: `/home/.codex/sessions/rollout-2025-01-01-${p.threadId}.jsonl` } }),
      "thread/list": (p) => (p.archived ? { data: [{ id: "c2" }] } : p.cursor ? { data: [{ id: "c1" }] } : { data: [{ id: "c1" }], nextCursor: "n2" }),
      "thread/archive": () => ({}),
    });
    const result = await codexStoreConnection({ sessionId, cwd: "/work", threadId: "t1" });
    expect(result).toEqual({ config: { features: { y: true }, list: [1], sqlite_home: "/data/codex-orvos/default" }, hasThread: true });
    expect(peer.received.filter((m) => m.method === "thread/archive")).toHaveLength(1);
    const copy = bridge.commands("codex_orvo_store_copy")[0].args;
    expect(copy).toMatchObject({ providerAccountId: "default", threadId: "t1", sqliteHome: "/n" });
    expect((copy.paths as string[]).map((p) => p.split("-").pop())).toEqual(["t1.jsonl", "c1.jsonl", "c2.jsonl"]);
    expect(bridge.commands("harness_kill").length).toBeGreaterThan(0);
  });

  it("an unknown thread gives hasThread false with nothing archived; a failed copy unarchives", async () => {
    const sessionId = `s${++n}`;
    bridge.handle("codex_orvo_store_prepare", () => ({ home: "/h", hasThread: false }));
    const peer = peerFor(sessionId, {
      "config/read": () => ({ config: {} }),
      "thread/read": (p) => {
        throw new Error(`thread not loaded: ${p.threadId}`);
      },
    });
    await expect(codexStoreConnection({ sessionId, cwd: "/w", threadId: "gone" })).resolves.toEqual({ config: { sqlite_home: "/h" }, hasThread: false });
    expect(peer.received.some((m) => m.method === "thread/archive")).toBe(false);

    const other = `s${++n}`;
    bridge.handle("codex_orvo_store_copy", () => {
      throw new Error("Could not retain the full Codex thread: disk full");
    });
    const second = peerFor(other, {
      "config/read": () => ({ config: {} }),
      "thread/read": (p) => ({ thread: { id: p.threadId, path: "/c/sessions/x.jsonl" } }),
      "thread/list": () => ({ data: [] }),
      "thread/archive": () => ({}),
      "thread/unarchive": () => ({}),
    });
    await expect(codexStoreConnection({ sessionId: other, cwd: "/w", threadId: "t" })).rejects.toThrow("Could not retain the full Codex thread: disk full");
    expect(second.received.filter((m) => m.method === "thread/unarchive")).toHaveLength(1);
  });

  it("migration-only with the thread present starts nothing", async () => {
    bridge.handle("codex_orvo_store_prepare", () => ({ home: "/h", hasThread: true }));
    await expect(codexStoreConnection({ sessionId: `s${++n}`, cwd: "/w", threadId: "t", migrationOnly: true })).resolves.toEqual({ config: {}, hasThread: true });
    expect(bridge.commands("harness_spawn")).toHaveLength(0);
  });

  it("reads the thread-not-found answers of the real app-server", () => {
    expect(isThreadNotFound(new Error("thread not loaded: abc"))).toBe(true);
    expect(isThreadNotFound(new Error("no rollout found for thread id abc"))).toBe(true);
    expect(isThreadNotFound(new Error("model not loaded"))).toBe(false);
    expect(withoutNulls([null, { a: null, b: [null, 2] }])).toEqual([{ b: [2] }]);
  });
});
