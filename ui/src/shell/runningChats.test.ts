import { describe, expect, it } from "vitest";
import {
  canResumeAfterQuit,
  chatsToResume,
  INTERRUPT_NOTICE,
  isChatRunning,
  quitConfirmText,
  resumeListKey,
  shouldStoreResumeList,
  type ChatSession,
} from "./runningChats";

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
