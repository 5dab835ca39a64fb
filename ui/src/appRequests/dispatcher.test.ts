import { describe, expect, it } from "vitest";
import { runAppAction } from "./dispatcher";
import { addSession, memoryWindow, type MemoryWindow } from "./testing/memoryServices";
import type { Session } from "../workspace";

const orvo = { id: "o1", sessionId: "orvo-chat", projects: ["/p/a", "/p/b"] };

function run(w: MemoryWindow, caller: Session, action: string, input: unknown, requestId = "r1") {
  return runAppAction(caller, requestId, action, input, w.services);
}

describe("the app action dispatcher", () => {
  it.each([
    ["an unknown action", "sessions.explode", {}, "Unknown app action: sessions.explode"],
    ["an extra key before any other check", "sessions.list", { foo: 1, project: "x", bar: 2 }, "Unknown sessions.list fields: foo, bar"],
    ["a project from a caller that is no orvo", "sessions.list", { project: "a" }, "project is only for a Orvo"],
    ["the home folder as a project", "tasks.list", { projectCwd: "~" }, "projectCwd must be a project path, or null for Personal"],
    ["an operator command as prompt", "sessions.start", { prompt: "/operator x" }, "App calls cannot enable /operator in another session"],
    ["a split beside with tab placement", "sessions.start", { prompt: "go", placement: "tab", besideSessionId: "s2" }, "besideSessionId requires placement right or down"],
    ["a notice asked by a plain session", "sessions.start", { prompt: "go", notifyOnComplete: true }, "Completion notifications are only available in a Orvo's chat"],
    ["continuing itself", "sessions.send", { sessionId: "me", prompt: "x" }, "Use the current conversation to continue this session"],
    ["stopping itself", "sessions.stop", { sessionId: "me" }, "Cannot stop, archive or delete the calling session"],
    ["a base for an existing branch", "worktrees.create", { branch: "b", existing: true, base: "main" }, "base cannot be set for an existing branch"],
    ["both folder choices", "folders.move", { sessionId: "x", folderId: "f", newFolderName: "n" }, "Supply exactly one of folderId or newFolderName"],
    ["neither folder choice", "folders.move", { sessionId: "x" }, "Supply exactly one of folderId or newFolderName"],
    ["status and statuses", "tasks.list", { status: "todo", statuses: ["todo"] }, "Use status or statuses, not both"],
    ["eight statuses", "tasks.list", { statuses: Array(8).fill("todo") }, "statuses must be an array of up to seven task statuses"],
    ["month 13", "tasks.write", { title: "t", focusDate: "2026-13-01" }, "focusDate must be YYYY-MM-DD or null"],
    ["a note update with only an id", "notes.write", { id: "n1" }, "Supply title, body or tags to update a note"],
    ["artifacts from a plain session", "artifacts.list", {}, "Only a Orvo can create or read artifacts"],
    ["a card from a plain session", "chat.card", { type: "choices", options: ["a"] }, "Only a Orvo can put cards in its chat"],
    ["the soul from a plain session", "soul.read", {}, "Only a Orvo's own conversation can manage its soul"],
    ["ClickUp without its runner", "clickup.lists", {}, "ClickUp is unavailable in this app"],
    ["activity without its reader", "activity.read", {}, "Activity is unavailable in this app"],
    ["an extra key of activity.read", "activity.read", { start: "2025-10-07", end: "2025-10-07", x: 1 }, "Unknown activity.read fields: x"],
  ])("refuses %s", async (_, action, input, message) => {
    const w = memoryWindow();
    const me = addSession(w, { id: "me", cwd: "/p/a" });
    await expect(run(w, me, action, input)).rejects.toThrow(message);
    expect(w.calls.filter((c) => c !== "asked full access")).toEqual([]);
  });

  it("keeps activity and whiteboard chats to their own actions", async () => {
    const w = memoryWindow();
    await expect(run(w, addSession(w, { id: "ask" }), "sessions.list", {})).rejects.toThrow("This Activity chat can only read activity.");
    await expect(run(w, addSession(w, { id: "sheet-chat" }), "notes.list", {})).rejects.toThrow("This Whiteboard chat can only read and draw on its sheet.");
    await expect(run(w, w.sessions.get("sheet-chat")!, "whiteboard.read", { sheetId: "other" })).rejects.toThrow("The Whiteboard is unavailable in this app");
  });

  it("makes an orvo with two projects choose, and holds it to them", async () => {
    const w = memoryWindow({ orvo });
    const chat = addSession(w, { id: "orvo-chat", cwd: "/home/u/orvo" });
    await expect(run(w, chat, "sessions.list", {})).rejects.toThrow('Pass "project" to choose one. Yours: a (/p/a), b (/p/b)');
    await expect(run(w, chat, "sessions.list", { project: "c" })).rejects.toThrow("Not one of your projects. Yours: a (/p/a), b (/p/b)");
    await expect(run(w, chat, "tasks.list", { projectCwd: "/p/c" })).rejects.toThrow("This project is not assigned to your Orvo");
    expect(await run(w, chat, "sessions.list", { project: "b" })).toEqual({ cwd: "/p/b", sessions: [] });
  });

  it("starts a session once under the derived id, asking an orvo's notice by default", async () => {
    const w = memoryWindow({ orvo });
    const chat = addSession(w, { id: "orvo-chat", cwd: "/p/a" });
    const result = await run(w, chat, "sessions.start", { prompt: "fix it", project: "a" }, "req-7");
    expect(result).toMatchObject({ id: "app-orvo-chat-req-7", cwd: "/p/a", submitted: true, draft: false, notifyOnComplete: true });
    expect(w.launches[0]).toMatchObject({ id: "app-orvo-chat-req-7", monitor: "orvo-chat", placement: undefined });
    expect(w.launches[0].launch.sidebarHidden).toBe(true);
    await expect(run(w, chat, "sessions.start", { prompt: "x", draft: true, notifyOnComplete: true })).rejects.toThrow("An unsent draft cannot send a completion notification");
    const split = memoryWindow();
    const me = addSession(split, { id: "me", cwd: "/p/a" });
    await run(split, me, "sessions.start", { prompt: "go", placement: "right" });
    expect(split.launches[0].placement).toEqual({ besideSessionId: "me", direction: "right" });
  });

  it("asks the user before a launch in Full access, and fails on Deny", async () => {
    const denied = memoryWindow({ fullAccessAnswer: false });
    const me = addSession(denied, { id: "me", cwd: "/p/a", runtimeMode: "supervised" });
    await expect(run(denied, me, "sessions.start", { prompt: "go", runtimeMode: "full-access" })).rejects.toThrow("The user did not allow Full access for this session");
    expect(denied.calls).toEqual(["asked full access"]);
    const allowed = memoryWindow({ fullAccessAnswer: true });
    await run(allowed, addSession(allowed, { id: "me", cwd: "/p/a" }), "sessions.start", { prompt: "go", runtimeMode: "full-access" });
    expect(allowed.calls).toEqual(["asked full access", "start"]);
    const already = memoryWindow();
    await run(already, addSession(already, { id: "me", cwd: "/p/a", runtimeMode: "full-access" }), "sessions.start", { prompt: "go" });
    expect(already.calls).toEqual(["start"]);
  });

  it("manages only regular sessions of the project", async () => {
    const w = memoryWindow();
    const me = addSession(w, { id: "me", cwd: "/p/a" });
    addSession(w, { id: "worker", cwd: "/p/a", orchestrationLeadId: "lead" });
    addSession(w, { id: "other", cwd: "/p/b" });
    addSession(w, { id: "plain", cwd: "/p/a" });
    await expect(run(w, me, "sessions.archive", { sessionId: "worker" })).rejects.toThrow("Only regular project sessions can be managed here");
    await expect(run(w, me, "sessions.delete", { sessionId: "other" })).rejects.toThrow("Session was not found in this project");
    expect(await run(w, me, "sessions.stop", { sessionId: "plain" })).toEqual({ sessionId: "plain", stopped: true });
    expect(w.calls).toEqual(["stop plain"]);
  });

  it("pages the Session Manager only within its limits", async () => {
    const w = memoryWindow();
    const me = addSession(w, { id: "me", cwd: "/p/a" });
    await expect(run(w, me, "session_manager.list", {})).rejects.toThrow("Session Manager is unavailable");
    w.services.sessionManager = { list: () => [1, 2, 3], read: async () => ({}), write: async () => ({}), start: async () => ({}), delete: async () => ({}), remove: async () => ({}), clear: async () => 0 };
    for (const limit of [0, 101, 1.5]) await expect(run(w, me, "session_manager.list", { limit })).rejects.toThrow("Use limit 1–100 and a non-negative offset");
    expect(await run(w, me, "session_manager.list", { limit: 2, offset: 1 })).toEqual({ total: 3, offset: 1, cards: [2, 3] });
  });
});

describe("tasks and notes through the app", () => {
  it("saves a task once per request id and refuses the id for another task", async () => {
    const w = memoryWindow();
    const me = addSession(w, { id: "me", cwd: "/p/a" });
    const first = (await run(w, me, "tasks.write", { title: "Ship it", status: "deferred" }, "t1")) as { id: string; status: string; archivedAt?: number };
    expect(first).toMatchObject({ id: "app-me-t1", status: "todo", projectCwd: "/p/a", sourceSessionId: "me" });
    expect(first.archivedAt).toBeDefined();
    expect(await run(w, me, "tasks.write", { title: "Ship it", status: "deferred" }, "t1")).toEqual(first);
    await expect(run(w, me, "tasks.write", { title: "Other", status: "deferred" }, "t1")).rejects.toThrow("Request ID was already used for another task");
    expect(w.calls.filter((c) => c === "saveTask")).toHaveLength(1);
    const page = (await run(w, me, "tasks.list", { archived: "all" })) as { total: number; tasks: { preview: string; body?: string }[] };
    expect(page.total).toBe(1);
    expect(page.tasks[0].body).toBeUndefined();
  });

  it("titles a new note by its first heading and finds it again on a retry", async () => {
    const w = memoryWindow();
    const me = addSession(w, { id: "me", cwd: "/p/a" });
    const note = await run(w, me, "notes.write", { body: "# Plan\n\nsteps", tags: ["#Big Idea"] }, "n1");
    expect(note).toMatchObject({ id: "app-me-n1", title: "Plan", tags: ["big-idea"] });
    expect(await run(w, me, "notes.write", { body: "# Plan\n\nsteps", tags: ["#Big Idea"] }, "n1")).toEqual(note);
    await expect(run(w, me, "notes.write", { body: "other" }, "n1")).rejects.toThrow("Request ID was already used for another note");
  });

  it("never lets an artifact change its kind", async () => {
    const w = memoryWindow({ orvo });
    const chat = addSession(w, { id: "orvo-chat", cwd: "/p/a" });
    const card = (await run(w, chat, "artifacts.write", { body: "hello", title: "Doc" }, "a1")) as { id: string };
    expect(card).toMatchObject({ id: "artifact-orvo-chat-a1", kind: "document", saved: true, attached: true });
    await expect(run(w, chat, "artifacts.write", { id: card.id, kind: "html", title: "x" }, "a2")).rejects.toThrow("An artifact's kind cannot be changed");
  });

  it("names the folder ClickUp is linked to", async () => {
    const w = memoryWindow();
    const me = addSession(w, { id: "me", cwd: "/p/a" });
    w.services.clickup = { linkedProject: () => "/work/clients/acme", run: async () => "ran" };
    await expect(run(w, me, "clickup.lists", {})).rejects.toThrow("ClickUp is linked to acme.");
    w.services.clickup = { linkedProject: () => "/p/a", run: async (action) => action };
    expect(await run(w, me, "clickup.lists", {})).toBe("clickup.lists");
  });
});
