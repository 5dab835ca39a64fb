import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { newSession, type Session } from "../workspace";
import { createBoardClient, REASON } from "./board";
import { checkQuickLaunch } from "./launch";
import { boardStore } from "./testing/boardStore";
import { createSessionManagerTodos, TODO_MESSAGES, todoRevision, type TodoHost } from "./todos";

/** A workspace's conversations as the Todo operations reach them. */
function workspaceHost() {
  const sessions = new Map<string, Session>();
  const saves: Session[] = [];
  const submits: { id: string; text: string; options: unknown }[] = [];
  const host: TodoHost = {
    read: async (id) => sessions.get(id) ?? null,
    save: async (s) => {
      saves.push(s);
      sessions.set(s.id, s);
    },
    erase: async (s) => void sessions.delete(s.id),
    open: async (id) => sessions.get(id) ?? null,
    submit: (id, text, _attachments, options) => {
      submits.push({ id, text, options });
      const s = sessions.get(id)!;
      sessions.set(id, { ...s, busy: true, blocks: s.blocks.map((b) => ({ ...b, draft: false })) });
      return true;
    },
    newConversation: (launch, id) => newSession({ id, harness: launch.harness, cwd: launch.cwd, model: launch.model, runtimeMode: launch.runtimeMode }),
    currentBranch: async () => "main",
  };
  return { host, sessions, saves, submits };
}

const launch = (prompt = "Fix the flaky login test") => ({ prompt, cwd: "/work/app", harness: "claude", model: "opus" });

describe("Todo drafts", () => {
  let bridge: FakeBridge;
  let rows: ReturnType<typeof boardStore>;
  beforeEach(() => {
    bridge = new FakeBridge().install();
    rows = boardStore(bridge);
  });
  afterEach(() => {
    delete window.__ORVEX__;
  });

  it("writes a Todo once for a repeated request, and refuses another prompt under the same id", async () => {
    const w = workspaceHost();
    const todos = createSessionManagerTodos(w.host, createBoardClient({ isMainWindow: () => false }));
    const first = await todos.write("req-1", launch());
    expect(first.launch).toMatchObject({ prompt: "Fix the flaky login test", cwd: "/work/app", draft: true, reveal: false });
    const again = await todos.write("req-1", { ...launch(), model: undefined });
    expect(again.launch.prompt).toBe(first.launch.prompt);
    expect(w.saves).toHaveLength(1);
    await expect(todos.write("req-1", launch("Something else"))).rejects.toThrow(TODO_MESSAGES.otherTodo);
    expect(rows.get("req-1")).toMatchObject({ status: "todo", reason: REASON.draft, branch: "main" });
    expect(w.sessions.get("req-1")!.blocks).toMatchObject([{ role: "user", draft: true, appRequestId: "req-1", text: "Fix the flaky login test" }]);
  });

  it("refuses bad ids, launches outside a local project, and stale edits", async () => {
    const w = workspaceHost();
    const todos = createSessionManagerTodos(w.host, createBoardClient({ isMainWindow: () => false }));
    const refusals: [string, unknown, object, string][] = [
      ["bad id!", launch(), {}, TODO_MESSAGES.invalidId],
      ["x".repeat(257), launch(), {}, TODO_MESSAGES.invalidId],
      ["r", { ...launch(), cwd: "~" }, {}, TODO_MESSAGES.invalidLaunch],
      ["r", { ...launch(), cwd: "remote://box/work" }, {}, TODO_MESSAGES.invalidLaunch],
      ["r", { ...launch(), cwd: "relative/app" }, {}, TODO_MESSAGES.invalidLaunch],
      ["r", { ...launch(), prompt: "  " }, {}, TODO_MESSAGES.invalidLaunch],
      ["r", { ...launch(), harness: "nope" }, {}, TODO_MESSAGES.invalidLaunch],
      ["missing", launch(), { edit: true }, TODO_MESSAGES.todoNotFound],
    ];
    for (const [id, value, options, message] of refusals) await expect(todos.write(id, value, options), `${id} ${JSON.stringify(value)}`).rejects.toThrow(message);
    await todos.write("t", launch());
    const revision = await todoRevision(w.sessions.get("t")!);
    await todos.write("t", launch("Edited"), { edit: true, expectedRevision: revision });
    await expect(todos.write("t", launch("Edited twice"), { edit: true, expectedRevision: revision })).rejects.toThrow(TODO_MESSAGES.changedWhileEditing);
    expect((await todos.read("t")).prompt).toBe("Edited");
  });

  it("starts a Todo once, and refuses an operator prompt from a control action", async () => {
    const w = workspaceHost();
    const todos = createSessionManagerTodos(w.host, createBoardClient({ isMainWindow: () => false }));
    await todos.write("t", launch());
    const [a, b] = await Promise.all([todos.start("t"), todos.start("t")]);
    expect([a.alreadyStarted, b.alreadyStarted]).toEqual([false, true]);
    expect(w.submits).toHaveLength(1);
    await todos.write("op", launch("/operator take over"));
    await expect(todos.start("op", true)).rejects.toThrow(TODO_MESSAGES.operator);
    await expect(todos.start("nobody")).rejects.toThrow(TODO_MESSAGES.todoNotFound);
    await expect(todos.delete("t")).rejects.toThrow(TODO_MESSAGES.onlyUnsent);
  });

  it("removes only terminal cards of the run asked for, and deletes an unsent Todo with its card", async () => {
    const w = workspaceHost();
    const board = createBoardClient({ isMainWindow: () => false });
    const todos = createSessionManagerTodos(w.host, board);
    rows.set("old", { sessionId: "old", runId: "r2", title: "Old", cwd: "/work/app", harness: "claude", model: "opus", status: "done", queuedCount: 0, updatedAt: 1 });
    rows.set("live", { sessionId: "live", runId: "r1", title: "Live", cwd: "/work/app", harness: "claude", model: "opus", status: "in_progress", queuedCount: 0, updatedAt: 1 });
    await expect(todos.remove("old", "r1")).rejects.toThrow(TODO_MESSAGES.runChanged);
    await expect(todos.remove("live", "r1")).rejects.toThrow(TODO_MESSAGES.onlyTerminal);
    expect(await todos.remove("old", "r2")).toEqual({ id: "old", removed: true });
    expect(rows.get("old")!.hiddenRunId).toBe("r2");
    await todos.write("d", launch());
    expect(await todos.delete("d")).toEqual({ id: "d", deleted: true });
    expect(w.sessions.has("d")).toBe(false);
    expect((await todos.list()).map((c) => c.sessionId)).toEqual(["live"]);
    expect(await todos.clear("in_progress")).toEqual({ removed: 1 });
  });

  it("cleans launches: string settings, known runtime modes, worktree rules", () => {
    expect(checkQuickLaunch({ ...launch(), modelSettings: { effort: "high", n: 3 }, runtimeMode: "bogus", reveal: "yes" })).toEqual({ ...launch(), modelSettings: { effort: "high" }, reveal: false });
    expect(checkQuickLaunch({ ...launch(), workspaceMode: "worktree", worktreeCwd: "/w" })).toBeNull();
    expect(checkQuickLaunch({ ...launch(), worktreeBase: "main" })).toBeNull();
    expect(checkQuickLaunch({ ...launch(), prompt: "", attachments: [{ id: "a", name: "x.png", mimeType: "image/png", kind: "image", size: 4, path: "/tmp/x.png" }] })).not.toBeNull();
    expect(checkQuickLaunch({ ...launch(), attachments: [{ id: "a", kind: "image", size: -1 }] })).toBeNull();
  });
});
