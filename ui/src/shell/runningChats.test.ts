import { describe, expect, it } from "vitest";
import {
  canResumeAfterQuit,
  chatsToResume,
  INTERRUPT_NOTICE,
  markChatInterrupted,
  workspaceFromSessions,
  isChatRunning,
  quitConfirmText,
  resumeListKey,
  shouldStoreResumeList,
  type ChatSession,
} from "./runningChats";
import type { ChatState } from "../transcript/reducer";

const user = { role: "user", text: "hi" };
const chat = (id: string, extra: Partial<ChatSession> = {}): ChatSession => ({
  id,
  cwd: "/p",
  blocks: [user],
  ...extra,
});

describe("isChatRunning", () => {
  it.each([
    ["busy", chat("a", { busy: true }), true],
    ["busy in a removed worktree", chat("a", { busy: true, worktreeRemoved: true }), false],
    ["undecided approval", chat("a", { blocks: [{ role: "approval", approval: { decided: false } }] }), true],
    ["decided approval", chat("a", { blocks: [{ role: "approval", approval: { decided: true } }] }), false],
    ["pending question", chat("a", { pendingQuestion: { q: 1 } }), true],
    ["null question", chat("a", { pendingQuestion: null }), false],
    ["idle", chat("a"), false],
  ])("%s", (_name, s, running) => expect(isChatRunning(s)).toBe(running));
});

describe("chatsToResume", () => {
  it("tab order, then list order, each once, skipping what cannot come back", () => {
    const sessions = [
      chat("list-only", { busy: true }),
      chat("tabbed", { busy: true }),
      chat("split", { busy: true }),
      chat("inbox", { busy: true, inboxAsk: true }),
      chat("removed", { busy: true, worktreeRemoved: true }),
      chat("no-folder", { busy: true, cwd: "~" }),
      chat("waits", { pendingQuestion: "q", blocks: [] }),
      chat("idle"),
    ];
    const tabs = [
      { layout: { children: [{ sessionId: "split" }, { children: [{ sessionId: "tabbed" }, { sessionId: "gone" }] }] } },
      { layout: { sessionId: "tabbed" } },
      { layout: { sessionId: "inbox" } },
    ];
    expect(chatsToResume(sessions, tabs)).toEqual([
      { sessionId: "split", cwd: "/p" },
      { sessionId: "tabbed", cwd: "/p" },
      { sessionId: "list-only", cwd: "/p" },
    ]);
  });
});

describe("quitConfirmText", () => {
  it.each([
    [1, "1 chat is still running. Quit anyway? It will resume when you reopen Orvex."],
    [0, "0 chats are still running. Quit anyway? They will resume when you reopen Orvex."],
    [2, "2 chats are still running. Quit anyway? They will resume when you reopen Orvex."],
    [11, "11 chats are still running. Quit anyway? They will resume when you reopen Orvex."],
  ])("%i", (n, text) => expect(quitConfirmText(n)).toBe(text));
});

describe("canResumeAfterQuit", () => {
  const notice = { role: "system", text: INTERRUPT_NOTICE };
  it.each([
    ["interrupted", chat("a", { providerSessionId: "p", blocks: [user, notice] }), true],
    ["busy again", chat("a", { providerSessionId: "p", busy: true, blocks: [user, notice] }), false],
    ["no provider id", chat("a", { providerSessionId: "", blocks: [user, notice] }), false],
    ["notice not last", chat("a", { providerSessionId: "p", blocks: [notice, user] }), false],
    ["removed worktree", chat("a", { providerSessionId: "p", worktreeRemoved: true, blocks: [notice] }), false],
  ])("%s", (_name, s, ok) => expect(canResumeAfterQuit(s)).toBe(ok));
});

describe("shouldStoreResumeList", () => {
  const one = [{ sessionId: "a", cwd: "/p" }];
  it.each([
    ["same key", resumeListKey(one), one, "a", true, false],
    ["empty before any list", "", [], null, false, false],
    ["empty after a list", "", [], "a", true, true],
    ["new list", resumeListKey(one), one, null, false, true],
  ] as const)("%s", (_n, key, list, prev, seen, store) =>
    expect(shouldStoreResumeList(key, [...list], prev, seen)).toBe(store),
  );
  it("joins ids with line feeds", () => {
    expect(resumeListKey([...one, { sessionId: "b", cwd: "/q" }])).toBe("a\nb");
  });
});

describe("markChatInterrupted", () => {
  const base: ChatState = {
    id: "c",
    harness: "claude",
    cwd: "/p",
    busy: true,
    turnReady: true,
    pendingQuestion: { requestId: "q", questions: [] },
    blocks: [
      { id: "u", role: "user", text: "go" },
      { id: "t1", role: "tool", text: "", streaming: true, tool: { status: "in_progress" } },
      { id: "t2", role: "tool", text: "", tool: { status: "completed" } },
      { id: "a1", role: "approval", text: "", approval: { requestId: "r" } },
      { id: "x", role: "assistant", text: "half a sen", streaming: true },
    ],
  };

  it("closes the turn out and appends the notice once", () => {
    const once = markChatInterrupted(base);
    expect(once.busy).toBe(false);
    expect(once.turnReady).toBe(false);
    expect(once.pendingQuestion).toBeUndefined();
    expect(once.blocks.some((b) => b.streaming)).toBe(false);
    expect(once.blocks.find((b) => b.id === "t1")?.tool?.status).toBe("cancelled");
    expect(once.blocks.find((b) => b.id === "t2")?.tool?.status).toBe("completed");
    expect(once.blocks.some((b) => b.approval && !b.approval.decided)).toBe(false);
    const last = once.blocks[once.blocks.length - 1];
    expect(last).toMatchObject({ role: "system", text: INTERRUPT_NOTICE, notice: "interrupt" });
    expect(last.id).toMatch(/^[0-9a-f-]{36}$/);

    const twice = markChatInterrupted(once);
    expect(twice.blocks.filter((b) => b.text === INTERRUPT_NOTICE)).toHaveLength(1);
    expect(twice.blocks).toHaveLength(once.blocks.length);
  });
});

describe("workspaceFromSessions", () => {
  it("one tab per session in order, the first active, without inbox questions", () => {
    const w = workspaceFromSessions([chat("q", { inboxAsk: true, cwd: "/q" }), chat("a", { cwd: "/a" }), chat("b", { cwd: "/b" })]);
    expect(w?.sessions.map((s) => s.id)).toEqual(["a", "b"]);
    expect(w?.tabs.map((t) => t.layout)).toEqual([{ sessionId: "a" }, { sessionId: "b" }]);
    expect(w?.activeTabId).toBe(w?.tabs[0].id);
    expect(new Set(w?.tabs.map((t) => t.id)).size).toBe(2);
    expect(w?.projectCwd).toBe("/a");
  });

  it("nothing when only inbox questions are left", () => {
    expect(workspaceFromSessions([chat("q", { inboxAsk: true })])).toBeNull();
    expect(workspaceFromSessions([])).toBeNull();
  });
});
