import { beforeEach, describe, expect, it, vi } from "vitest";
import { CANNOT_SAVE_LOCALLY, messageCommand, pendingKey, pendingOfSession, sendHostCommand } from "./commands";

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
