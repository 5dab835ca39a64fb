import { beforeEach, describe, expect, it, vi } from "vitest";
import { CANNOT_SAVE_LOCALLY, createCommand, createdSessionId, messageCommand, pendingCreateOfPane, pendingKey, pendingOfSession, sendHostCommand } from "./commands";

beforeEach(() => localStorage.clear());

const command = messageCommand("s1", "Hello", "11111111-2222-3333-4444-555555555555");

describe("host commands", () => {
  it.each([
    ["/compact", "compact"],
    ["  /COMPACT ", "compact"],
    ["/compact now", "send"],
    ["Hello", "send"],
  ])("%j becomes a %s command", (text, type) => {
    expect(messageCommand("s1", text, "c").type).toBe(type);
  });

  it("a command the host never answered stays stored and is found again for its session", async () => {
    const outcome = await sendHostCommand(() => Promise.reject(new Error("Machine is unreachable")), "remote://env/repo", "env", { command, shellId: "pane" });
    expect(outcome).toEqual({ ok: false, final: false, message: "Machine is unreachable" });
    expect(localStorage.getItem(pendingKey("remote://env/repo", "env", command.commandId))).not.toBeNull();
    // As after a reload: read from storage alone, with the same command id.
    expect(pendingOfSession("remote://env/repo", "env", "s1")?.command).toEqual(command);
    expect(pendingOfSession("remote://env/repo", "env", "s2")).toBeNull();
    expect(pendingOfSession("remote://env/other", "env", "s1")).toBeNull();
    const sent: unknown[] = [];
    expect((await sendHostCommand(async (_m, p) => sent.push(p), "remote://env/repo", "env", pendingOfSession("remote://env/repo", "env", "s1")!)).ok).toBe(true);
    expect(sent).toEqual([command]);
    expect(pendingOfSession("remote://env/repo", "env", "s1")).toBeNull();
  });

  it("a refusal of the host is final and forgets the command", async () => {
    const outcome = await sendHostCommand(() => Promise.reject(new Error("Error: Host rejected request: session is gone")), "k", "env", { command });
    expect(outcome).toEqual({ ok: false, final: true, message: "Host rejected request: session is gone" });
    expect(pendingOfSession("k", "env", "s1")).toBeNull();
  });

  it("a store that refuses the write stops before anything is sent", async () => {
    const spy = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const send = vi.fn();
    expect(await sendHostCommand(send, "k", "env", { command })).toEqual({ ok: false, final: true, message: CANNOT_SAVE_LOCALLY });
    expect(send).not.toHaveBeenCalled();
    spy.mockRestore();
  });

  it("a stored bare command and unreadable values are read sensibly", () => {
    localStorage.setItem(pendingKey("k", "env", "a"), JSON.stringify(command));
    localStorage.setItem(pendingKey("k", "env", "b"), "not json");
    expect(pendingOfSession("k", "env", "s1")?.command.commandId).toBe(command.commandId);
  });
});

describe("a new session's create and its follow-up", () => {
  it("the create is stored under the pane; once the host took it the follow-up is stored for the new session", async () => {
    const create = createCommand({ projectId: "p1", harness: "codex", model: "gpt-5", modelSettings: {}, worktreeCwd: "/srv/app-wt", autoWorktreeBranch: "ox/1" }, "c1");
    expect(create).toEqual({ type: "create", commandId: "c1", projectId: "p1", harness: "codex", model: "gpt-5", modelSettings: {}, worktreeCwd: "/srv/app-wt", autoWorktreeBranch: "ox/1" });
    const followup = messageCommand("", "Start here", "f1", { intent: "plan" });
    const first = await sendHostCommand(() => Promise.reject(new Error("Machine is unreachable")), "k", "env", { command: create, shellId: "pane-1", followup });
    expect(first.ok).toBe(false);
    // After a reload the pane finds its create; another pane does not.
    expect(pendingCreateOfPane("k", "env", "pane-1")?.followup).toEqual(followup);
    expect(pendingCreateOfPane("k", "env", "pane-2")).toBeNull();
    const sent: unknown[] = [];
    const retried = await sendHostCommand(async (_m, p) => (sent.push(p), { sessionId: "h9" }), "k", "env", pendingCreateOfPane("k", "env", "pane-1")!);
    expect(retried.ok && createdSessionId(retried.reply)).toBe("h9");
    expect(sent).toEqual([create]);
    expect(pendingCreateOfPane("k", "env", "pane-1")).toBeNull();
    expect(pendingOfSession("k", "env", "h9")).toEqual({ command: { ...followup, sessionId: "h9" }, shellId: "pane-1" });
  });

  it.each([
    ["a draft", { asDraft: true }, { type: "draft", text: "x", attachments: [] }],
    ["a message filling a draft block", { draftBlockId: "d1" }, { type: "send", text: "x", attachments: [], intent: "default", draftBlockId: "d1" }],
    ["a plan's build", { intent: "build" as const, planBlockId: "p1" }, { type: "send", text: "x", attachments: [], intent: "build", planBlockId: "p1" }],
  ])("%s", (_name, options, expected) => {
    expect(messageCommand("s1", "x", "c", options)).toEqual({ ...expected, commandId: "c", sessionId: "s1" });
  });

  it("/compact with attachments, a draft block or another intent is sent as a message", () => {
    expect(messageCommand("s1", "/compact", "c", { attachments: [{ id: "a" }] }).type).toBe("send");
    expect(messageCommand("s1", "/compact", "c", { draftBlockId: "d" }).type).toBe("send");
    expect(messageCommand("s1", "/compact", "c", { intent: "plan" }).type).toBe("send");
  });
});
