import { describe, expect, it } from "vitest";
import { createConversationListStore, mergeRows, PAGING_STUCK, readExpandedPage, type PageReader } from "./listStore";
import { parseResumeInput, PASTE_ONE, UNSUPPORTED_PASTE } from "./resumeInput";
import { conversationActions, otherProviderCommand } from "./resume";
import { blockedReason, canContinueHere, continueOnAccount, RUNNING, type AccountChat } from "./otherAccount";
import type { ConversationPage, NativeProvider, ProviderConversation } from "../providerSessions";
import { remoteControlBadge, type LiveChat } from "./remoteControl";

const row = (id: string, updatedAt: number, extra: Partial<ProviderConversation> = {}): ProviderConversation => ({
  key: JSON.stringify(["claude", "/root", id]),
  provider: "claude",
  nativeId: id,
  sourceRoot: "/root",
  providerAccountId: "default",
  title: id,
  cwd: "/w",
  updatedAt,
  archived: false,
  orvexSessionId: null,
  ...extra,
});

const page = (conversations: ProviderConversation[], nextOffset: number | null, diagnostics: string[] = []): ConversationPage => ({ conversations, diagnostics, nextOffset });
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("parseResumeInput", () => {
  const cases: [string, NativeProvider, ReturnType<typeof parseResumeInput>][] = [
    ["claude -r=abc", "codex", { ok: true, provider: "claude", id: "abc" }],
    ["  claude --resume \"abc-1_2\" ", "codex", { ok: true, provider: "claude", id: "abc-1_2" }],
    ["codex resume 'abc'", "claude", { ok: true, provider: "codex", id: "abc" }],
    ["abc", "codex", { ok: true, provider: "codex", id: "abc" }],
    ["claude -r=\"abc'", "claude", { ok: false, error: UNSUPPORTED_PASTE }],
    ["https://claude.ai/share/abc", "claude", { ok: false, error: UNSUPPORTED_PASTE }],
    ["_abc", "claude", { ok: false, error: UNSUPPORTED_PASTE }],
    ["a".repeat(201), "claude", { ok: false, error: UNSUPPORTED_PASTE }],
    ["abc\ndef", "claude", { ok: false, error: PASTE_ONE }],
    ["a".repeat(1025), "claude", { ok: false, error: PASTE_ONE }],
    ["   ", "claude", { ok: false, error: PASTE_ONE }],
  ];
  it.each(cases)("%j with %s chosen", (text, current, expected) => expect(parseResumeInput(text, current)).toEqual(expected));

  it("a command of the other provider is refused before anything is resolved", async () => {
    const asked: unknown[] = [];
    const actions = conversationActions({ open: async () => undefined, commands: { resolve: async (...a) => (asked.push(a), row("x", 1)), setArchived: async () => null } });
    await expect(actions.resolvePasted("codex resume 'abc'", "claude", "default", ["claude", "codex"], ["default"])).rejects.toThrow(otherProviderCommand("codex"));
    expect(otherProviderCommand("codex")).toBe("This command is for Codex. Choose that provider first.");
    expect(asked).toEqual([]);
  });
});

describe("merging and paging", () => {
  it("keeps one row per key, the later of equal times, newest first", () => {
    const a = row("a", 5, { title: "old" });
    const a2 = row("a", 5, { title: "new" });
    const merged = mergeRows([a, row("b", 9)], [a2, row("c", 5)]);
    expect(merged.map((r) => [r.nativeId, r.title])).toEqual([["b", "b"], ["a", "new"], ["c", "c"]]);
  });

  it("reads a visible limit of 1200 as 500, 500 and 200 rows", async () => {
    const asked: [number, number][] = [];
    const read: PageReader = async (_p, _a, _arch, limit, offset) => (asked.push([limit, offset]), page([], offset + limit));
    await readExpandedPage(read, "claude", "default", false, 1200, 0);
    expect(asked).toEqual([[500, 0], [500, 500], [200, 1000]]);
  });

  it("fails when the next offset does not advance", async () => {
    const read: PageReader = async () => page([], 0);
    await expect(readExpandedPage(read, "claude", "default", false, 1200, 0)).rejects.toThrow(PAGING_STUCK);
  });
});

describe("the list store", () => {
  it("shows one account's rows when the other fails, the failure labelled among the diagnostics", async () => {
    const read: PageReader = async (_p, account) => {
      if (account === "work") throw new Error("disk gone");
      return page([row("a", 2), row("b", 1)], null, ["bad line"]);
    };
    const store = createConversationListStore({ accountsOf: () => ["default", "work"], readPage: read, labelOf: (_p, id) => (id === "work" ? "Work" : "Default account") });
    store.setProviders(["claude"]);
    await settle();
    const s = store.snapshot("claude");
    expect(s.status).toBe("ready");
    expect(s.rows.map((r) => r.nativeId)).toEqual(["a", "b"]);
    expect(s.diagnostics).toEqual(["bad line", "Work: disk gone"]);
    expect(s.error).toBeNull();
  });

  it("drops answers of an older generation and keeps the rows when a refresh fails", async () => {
    const answers: ((p: ConversationPage) => void)[] = [];
    let fail = false;
    const read: PageReader = () => (fail ? Promise.reject(new Error("gone")) : new Promise((resolve) => answers.push(resolve)));
    const store = createConversationListStore({ accountsOf: () => [], readPage: read });
    store.setProviders(["claude"]);
    void store.refresh("claude");
    answers[1](page([row("new", 2)], null));
    await settle();
    answers[0](page([row("stale", 1)], null));
    await settle();
    expect(store.snapshot("claude").rows.map((r) => r.nativeId)).toEqual(["new"]);
    fail = true;
    await store.refresh("claude");
    const s = store.snapshot("claude");
    expect([s.status, s.rows.map((r) => r.nativeId), s.refreshing]).toEqual(["ready", ["new"], false]);
    expect(s.error).toBe("gone");
  });

  it("an error on the first refresh of every account shows the error", async () => {
    const store = createConversationListStore({ accountsOf: () => ["default"], readPage: () => Promise.reject(new Error("no folder")) });
    store.setProviders(["codex"]);
    await settle();
    expect(store.snapshot("codex")).toMatchObject({ status: "error", error: "no folder", rows: [] });
  });

  it("archiving while archived rows are hidden removes the row at once; restoring puts it back", async () => {
    const store = createConversationListStore({ accountsOf: () => ["default"], readPage: async () => page([row("a", 2), row("b", 1)], null) });
    store.setProviders(["claude"]);
    await settle();
    const key = row("a", 2).key;
    const undo = store.setArchivedLocally(key, true);
    expect(store.snapshot("claude").rows.map((r) => r.nativeId)).toEqual(["b"]);
    store.restoreRow(undo!.provider, undo!.row);
    expect(store.snapshot("claude").rows.map((r) => r.nativeId)).toEqual(["a", "b"]);
    expect(store.setArchivedLocally("nothing", true)).toBeNull();
  });

  it("shows ten more rows per load, reading each account at its cursor", async () => {
    const all = Array.from({ length: 25 }, (_, i) => row(`r${i}`, 100 - i));
    const asked: [number, number][] = [];
    const read: PageReader = async (_p, _a, _arch, limit, offset) => {
      asked.push([limit, offset]);
      const next = offset + limit;
      return page(all.slice(offset, next), next < all.length ? next : null);
    };
    const store = createConversationListStore({ accountsOf: () => ["default"], readPage: read });
    store.setProviders(["claude"]);
    await settle();
    expect(store.snapshot("claude").rows).toHaveLength(10);
    await store.loadMore("claude");
    await store.loadMore("claude");
    const s = store.snapshot("claude");
    expect([s.rows.length, s.hasMore]).toEqual([25, false]);
    expect(asked).toEqual([[10, 0], [10, 10], [10, 20]]);
  });
});

describe("continuing on another Claude account", () => {
  const id = "0b6f6a37-7f5c-4f55-9d0e-3c1a3a2b9a10";
  const chat = (extra: Partial<AccountChat> = {}): AccountChat => ({ id: "c1", harness: "claude", blocks: [{ role: "user" }], providerSessionId: id, cwd: "/w", ...extra });

  it.each([
    ["a Codex chat", { harness: "codex" }],
    ["an empty chat", { blocks: [] }],
    ["a session id that is not a UUID", { providerSessionId: "abc" }],
    ["a folder on a remote host", { cwd: "remote://box/w" }],
  ])("%s cannot continue here", (_name, extra) => expect(canContinueHere(chat(extra as Partial<AccountChat>))).toBe(false));

  it("a running chat is blocked", () => {
    expect(canContinueHere(chat())).toBe(true);
    expect(blockedReason(chat({ busy: true }), false)).toBe(RUNNING);
  });

  it("a move copies, binds and ends with the note; a failed copy changes nothing", async () => {
    const calls: unknown[][] = [];
    const deps = { accountFor: () => "default", interactiveOpen: () => false, bind: (...a: unknown[]) => void calls.push(["bind", ...a]), newId: () => "n1" };
    const moved = await continueOnAccount(chat({ worktreeCwd: "/wt" }), { id: "work", label: "Work" }, { ...deps, copy: async (...a) => void calls.push(["copy", ...a]) });
    expect(calls).toEqual([["copy", "default", "work", id, "/wt"], ["bind", "c1", id, "/wt", "work", [{ role: "user" }]]]);
    expect(moved.providerAccountId).toBe("work");
    expect(moved.blocks.at(-1)).toEqual({ id: "n1", role: "system", text: "Continued on Work" });
    calls.length = 0;
    const before = chat();
    await expect(continueOnAccount(before, { id: "work", label: "Work" }, { ...deps, copy: async () => Promise.reject(new Error("copy refused")) })).rejects.toThrow("copy refused");
    expect(calls).toEqual([]);
    expect(before).toEqual(chat());
  });
});

describe("the Remote Control badge of a row", () => {
  it("reads the state of the live Claude chat bound to the row or continuing it on the same account", () => {
    const chat = (over: Partial<LiveChat>): LiveChat => ({ id: "c1", harness: "claude", ...over });
    const cases: [ProviderConversation, LiveChat[], string | undefined][] = [
      [row("n1", 1, { orvexSessionId: "c1" }), [chat({ remoteControlStatus: "on" })], "On"],
      [row("n1", 1), [chat({ providerSessionId: "n1", remoteControlStatus: "connecting" })], "Connecting"],
      [row("n1", 1), [chat({ providerSessionId: "n1", remoteControlStatus: "needs-consent" })], "Needs consent"],
      // Another account's chat of the same conversation, a Codex chat, and a chat with Remote Control off show nothing.
      [row("n1", 1), [chat({ providerSessionId: "n1", providerAccountId: "work", remoteControlStatus: "on" })], undefined],
      [row("n1", 1, { orvexSessionId: "c1" }), [chat({ harness: "codex", remoteControlStatus: "on" })], undefined],
      [row("n1", 1, { orvexSessionId: "c1" }), [chat({ remoteControlStatus: "off" })], undefined],
      [row("n1", 1, { provider: "codex", orvexSessionId: "c1" }), [chat({ remoteControlStatus: "on" })], undefined],
    ];
    for (const [r, chats, want] of cases) expect([r.nativeId, chats, remoteControlBadge(r, chats)]).toEqual([r.nativeId, chats, want]);
  });
});
