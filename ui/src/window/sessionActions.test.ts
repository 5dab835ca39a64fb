// Session actions on a real store, with a page bridge that answers as the
// core would: stored sessions for "session_get", failures where a test
// asks for them, and the dialog answers a person gives.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createWorkspaceActions } from "./actions";
import { createLeaf, createSessionTab, leafIds, type WorkspaceTab } from "../workspace";
import { createSessionActions, defaultSessionHooks, deleteSelectedQuestion, LINK_FAILED } from "./sessionActions";
import { sessionOpeningBehavior, type SessionListChange } from "../workspace";
import { resetSessionClientForTests } from "../sessionStore";
import { newSession, type Session } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { createWorkspaceStore, type WorkspaceState } from "../workspace";

interface Call {
  name: string;
  args: Record<string, unknown>;
}

let calls: Call[] = [];
let stored: Record<string, Record<string, unknown>> = {};
let failing = new Set<string>();
let dialogs: string[] = [];
let answer = true;

beforeEach(() => {
  localStorage.clear();
  resetSessionClientForTests();
  calls = [];
  stored = {};
  failing = new Set();
  dialogs = [];
  answer = true;
  window.__ORVEX__ = {
    invoke: async (name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      if (failing.has(name) || failing.has(`${name}:${String(args.sessionId)}`)) throw new Error(`${name} failed`);
      if (name === "session_get") return stored[String(args.sessionId)] ?? null;
      if (name === "session_upsert") {
        const { id, title, cwd, harness } = args.session as Record<string, unknown>;
        return { id, title, cwd, harness, createdAt: 1, updatedAt: 1 };
      }
      return null;
    },
    listen: () => () => undefined,
  } as never;
});
afterEach(() => {
  delete window.__ORVEX__;
});

const used = (id: string, cwd = "/p", extra: Partial<Session> = {}): Session => ({
  ...newSession({ id, cwd }),
  blocks: [{ id: `${id}-u`, role: "user", text: "hello" }],
  ...extra,
});

function workspace(tabs: WorkspaceTab[], sessions: Session[], extra: Partial<WorkspaceState> = {}) {
  const store = createWorkspaceStore(testWorkspaceState(tabs, sessions, extra));
  const changes: SessionListChange[] = [];
  const tabActions = createWorkspaceActions(store);
  const actions = createSessionActions(store, tabActions, {
    ...defaultSessionHooks,
    dialog: async ({ message }) => {
      dialogs.push(message);
      return answer;
    },
    listChanged: (c) => changes.push(c),
  });
  return { store, actions, changes };
}

const storedRecord = (id: string, cwd = "/p", extra: Record<string, unknown> = {}) => ({
  id,
  harness: "claude",
  cwd,
  title: `Stored ${id}`,
  blocks: [{ id: `${id}-u`, role: "user", text: "earlier" }],
  ...extra,
});

describe("opening sessions", () => {
  it("a session shown in another tab activates that tab, whatever the behaviour", async () => {
    for (const behavior of ["new", "current", "both"] as const) {
      sessionOpeningBehavior.save(behavior);
      const a = createSessionTab("a");
      const b = { ...createSessionTab("b"), layout: { type: "split" as const, id: "s", dir: "right" as const, children: [createLeaf("b"), createLeaf("c")], sizes: [0.5, 0.5] } };
      const { store, actions } = workspace([a, b], [used("a"), used("b"), used("c")]);
      await actions.openSession("c");
      expect(store.get().activeTabId).toBe(b.id);
      expect(store.get().tabs.find((t) => t.id === b.id)?.focusedId).toBe("c");
      expect(store.get().tabs).toHaveLength(2);
    }
  });

  it("\"current\" swaps into an idle focused session but opens a new tab beside a busy one", async () => {
    sessionOpeningBehavior.save("current");
    stored.x = storedRecord("x");
    stored.y = storedRecord("y");
    const tab = createSessionTab("a");
    const { store, actions } = workspace([tab], [used("a")]);
    await actions.openSession("x");
    expect(store.get().tabs).toHaveLength(1);
    expect(leafIds(store.get().tabs[0].layout)).toEqual(["x"]);
    store.set({ sessions: store.get().sessions.map((s) => (s.id === "x" ? { ...s, busy: true } : s)) });
    await actions.openSession("y");
    expect(store.get().tabs).toHaveLength(2);
    expect(store.get().activeTabId).toBe(store.get().tabs[1].id);
    expect(leafIds(store.get().tabs[1].layout)).toEqual(["y"]);
  });

  it("a blank chat of the active tab gives its place; a worker opens its lead", async () => {
    stored.x = storedRecord("x");
    stored.w = storedRecord("w", "/p", { orchestrationLeadId: "lead" });
    stored.lead = storedRecord("lead");
    const blank = newSession({ id: "blank", cwd: "/p" });
    const { store, actions } = workspace([createSessionTab("blank")], [blank]);
    await actions.openSession("x");
    expect(store.get().tabs).toHaveLength(1);
    expect(leafIds(store.get().tabs[0].layout)).toEqual(["x"]);
    expect(store.get().sessions.some((s) => s.id === "blank")).toBe(false);
    await actions.openSession("w");
    const shown = store.get().tabs.flatMap((t) => leafIds(t.layout));
    expect(shown).toContain("lead");
    expect(shown).not.toContain("w");
  });

  it("a session the store no longer has opens nothing and reloads the list", async () => {
    const { store, actions, changes } = workspace([createSessionTab("a")], [used("a")]);
    const before = store.get().tabs;
    await actions.openSession("gone");
    expect(store.get().tabs).toBe(before);
    expect(changes).toContainEqual({ kind: "reload", cwd: "/p" });
    await expect(actions.openSessionInProject("gone")).rejects.toThrow("This conversation is no longer available.");
  });
});

describe("rename, pin and link", () => {
  it("renaming to blanks changes nothing; a title is trimmed and stored", async () => {
    const { store, actions } = workspace([createSessionTab("a")], [used("a")]);
    const before = store.get();
    await actions.renameSession("a", "   ");
    expect(store.get()).toBe(before);
    expect(calls).toEqual([]);
    await actions.renameSession("a", "  Fix the build ");
    expect(store.get().sessions[0].title).toBe("Fix the build");
    expect(calls.some((c) => c.name === "session_upsert")).toBe(true);
  });

  it("pinning writes the live session, then the flag", async () => {
    const { actions, changes } = workspace([createSessionTab("a")], [used("a")]);
    await actions.pinSessions(["a"], true);
    const names = calls.map((c) => c.name);
    expect(names.indexOf("session_set_pinned")).toBeGreaterThan(names.indexOf("session_upsert"));
    expect(calls.find((c) => c.name === "session_set_pinned")?.args).toEqual({ sessionId: "a", pinned: true });
    expect(changes).toContainEqual({ kind: "update", sessionId: "a", patch: { pinned: true } });
  });

  it("a failed link restores the old item and says so", async () => {
    const old = { provider: "github", kind: "issue", number: 1, url: "https://github.com/o/r/issues/1", title: "One" };
    const { store, actions } = workspace([createSessionTab("a")], [used("a", "/p", { linkedWorkItem: old })]);
    failing.add("session_set_linked_work_item");
    await actions.linkWorkItem("a", null);
    expect(store.get().sessions[0].linkedWorkItem).toEqual(old);
    expect(dialogs).toEqual([`${LINK_FAILED}\n\nsession_set_linked_work_item failed`]);
  });
});

describe("archive and delete", () => {
  it("multi-delete asks once and stops at the first failure", async () => {
    const tab: WorkspaceTab = {
      ...createSessionTab("a"),
      layout: { type: "split", id: "s", dir: "right", children: [createLeaf("a"), createLeaf("b"), createLeaf("c")], sizes: [0.3, 0.3, 0.4] },
    };
    const { store, actions } = workspace([tab], [used("a"), used("b"), used("c")]);
    failing.add("session_delete:b");
    await actions.deleteSessions(["a", "b", "c"]);
    expect(dialogs[0]).toBe(deleteSelectedQuestion(3));
    expect(dialogs[0]).toBe("Delete 3 selected conversations? This can’t be undone.");
    expect(dialogs[1]).toBe("Could not delete this conversation.\n\nsession_delete failed");
    const deleted = calls.filter((c) => c.name === "session_delete").map((c) => c.args.sessionId);
    expect(deleted).toEqual(["a", "b"]);
    expect(leafIds(store.get().tabs[0].layout)).toEqual(["b", "c"]);
  });

  it("a refused multi-delete deletes nothing; archiving the last session leaves a fresh one", async () => {
    const { store, actions } = workspace([createSessionTab("a")], [used("a")]);
    answer = false;
    await actions.deleteSessions(["a"]);
    expect(calls.some((c) => c.name === "session_delete")).toBe(false);
    expect(await actions.archiveSession("a")).toBe(true);
    expect(calls.find((c) => c.name === "session_set_archived")?.args).toEqual({ sessionId: "a", archived: true });
    const [only] = store.get().tabs;
    expect(leafIds(only.layout)).not.toContain("a");
    expect(store.get().sessions.find((s) => s.id === only.focusedId)?.cwd).toBe("/p");
  });
});

describe("changing a session's folder", () => {
  it("a used session continues as a new one in the new folder; a blank one moves", () => {
    const blank = newSession({ id: "b", cwd: "/p" });
    const tab = { ...createSessionTab("a"), layout: { type: "split" as const, id: "s", dir: "right" as const, children: [createLeaf("a"), createLeaf("b")], sizes: [0.5, 0.5] } };
    const { store, actions } = workspace([tab], [used("a", "/p", { branch: "main" }), { ...blank, branch: "x", worktreeCwd: "/p-wt" }]);
    actions.changeSessionFolder("a", "/q");
    expect(store.get().tabs).toHaveLength(2);
    expect(store.get().sessions.find((s) => s.id === "a")?.cwd).toBe("/p");
    expect(store.get().projectCwd).toBe("/q");
    actions.changeSessionFolder("b", "/r");
    const moved = store.get().sessions.find((s) => s.id === "b")!;
    expect(moved.cwd).toBe("/r");
    expect(moved.branch).toBeUndefined();
    expect(moved.worktreeCwd).toBeUndefined();
    expect(JSON.parse(localStorage.getItem("orvex.recentProjects")!)[0].path).toBe("/r");
  });
});
