// Project, file and terminal actions on a real store and the real project
// memory, with a page bridge that records what reaches the core.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { recentProjects, touchProject } from "../projects";
import { createWorkspaceActions } from "./actions";
import { createLeaf, createSessionTab, fileEntry, leafIds, type WorkspaceTab } from "../workspace";
import { chooseFoldersNative, createProjectActions, defaultProjectHooks, OPEN_PROJECTS_TITLE } from "./projectActions";
import { projectReturnAction, updateReturnMemory } from "../workspace";
import { createSessionActions, defaultSessionHooks } from "./sessionActions";
import { newSession, type Session } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { createWorkspaceStore, type WorkspaceState } from "../workspace";

let calls: { name: string; args: Record<string, unknown> }[] = [];
let folderAnswer: unknown = null;

beforeEach(() => {
  localStorage.clear();
  calls = [];
  window.__ORVEX__ = {
    invoke: async (name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      if (name === "plugin:dialog|open") return folderAnswer;
      return null;
    },
    listen: () => () => undefined,
  } as never;
});
afterEach(() => {
  delete window.__ORVEX__;
});

const used = (id: string, cwd: string, extra: Partial<Session> = {}): Session => ({
  ...newSession({ id, cwd }),
  blocks: [{ id: `${id}-u`, role: "user", text: "hi" }],
  ...extra,
});

function workspace(tabs: WorkspaceTab[], sessions: Session[], extra: Partial<WorkspaceState> = {}, folders: string[] = []) {
  const store = createWorkspaceStore(testWorkspaceState(tabs, sessions, extra));
  const tabActions = createWorkspaceActions(store);
  const sessionActions = createSessionActions(store, tabActions, { ...defaultSessionHooks, listChanged() {} });
  const titles: string[] = [];
  const actions = createProjectActions(store, tabActions, sessionActions, {
    ...defaultProjectHooks,
    chooseFolders: async (title) => {
      titles.push(title);
      return folders;
    },
  });
  return { store, actions, titles };
}

describe("project return", () => {
  it("keeps, activates a remembered or first pane, reuses a blank chat, else creates", () => {
    const a = createSessionTab("a");
    const b = createSessionTab("b");
    const state = { tabs: [a, b], sessions: [used("a", "/p"), used("b", "/q")], activeTabId: a.id };
    expect(projectReturnAction(state, new Map(), "/p/")).toEqual({ kind: "keep" });
    expect(projectReturnAction(state, new Map(), "/q")).toEqual({ kind: "activate", tabId: b.id, paneId: "b" });
    expect(projectReturnAction(state, new Map(), "/r")).toEqual({ kind: "create" });
    const blank = { ...state, sessions: [newSession({ id: "a", cwd: "~" }), used("b", "/q")] };
    expect(projectReturnAction(blank, new Map(), "/r")).toEqual({ kind: "reuse-blank", sessionId: "a" });
    const memory = updateReturnMemory(state, new Map([["/q", b.id]]));
    expect([...memory]).toEqual([["/q", "b"], ["/p", "a"]]);
    expect(updateReturnMemory(state, memory)).toBe(memory);
  });
});

describe("opening projects", () => {
  it("a blank chat is reused for the opened folder instead of a new tab", async () => {
    const blank = newSession({ id: "blank", cwd: "~" });
    const { store, actions, titles } = workspace([createSessionTab("blank")], [blank], { projectCwd: "~" }, ["/w/app"]);
    await actions.openProjects();
    expect(titles).toEqual([OPEN_PROJECTS_TITLE]);
    expect(store.get().tabs).toHaveLength(1);
    expect(store.get().sessions[0].cwd).toBe("/w/app");
    expect(store.get().projectCwd).toBe("/w/app");
    expect(recentProjects()[0].path).toBe("/w/app");
  });

  it("several folders open at once, each in its tab, the last one shown", async () => {
    const { store, actions } = workspace([createSessionTab("a")], [used("a", "/p")], {}, ["/w/one", "/w/two", "~"]);
    await actions.openProjects();
    const folders = store.get().tabs.map((t) => store.get().sessions.find((s) => s.id === leafIds(t.layout)[0])?.cwd);
    expect(folders).toEqual(["/p", "/w/one", "/w/two"]);
    expect(store.get().activeTabId).toBe(store.get().tabs[2].id);
    expect(store.get().projectCwd).toBe("/w/two");
    expect(recentProjects().map((e) => e.path)).toEqual(["/w/two", "/w/one"]);
  });

  it("the native picker is asked for several folders", async () => {
    folderAnswer = ["/a", "/b"];
    expect(await chooseFoldersNative(OPEN_PROJECTS_TITLE)).toEqual(["/a", "/b"]);
    expect(calls[0]).toEqual({ name: "plugin:dialog|open", args: { options: { directory: true, multiple: true, title: "Open projects" } } });
    folderAnswer = null;
    expect(await chooseFoldersNative(OPEN_PROJECTS_TITLE)).toEqual([]);
  });

  it("selecting a project with a pane returns to it", () => {
    const a = createSessionTab("a");
    const b = createSessionTab("b");
    const { store, actions } = workspace([a, b], [used("a", "/p"), used("b", "/q")]);
    actions.selectProject("/q");
    expect(store.get().activeTabId).toBe(b.id);
    expect(store.get().projectCwd).toBe("/q");
  });
});

describe("removing projects", () => {
  it("archiving the current project keeps its busy sessions running and selects the next project", async () => {
    touchProject("/q", 1);
    touchProject("/p", 2);
    const a = createSessionTab("a");
    const b = createSessionTab("b");
    const c = createSessionTab("c");
    const { store, actions } = workspace([a, b, c], [used("a", "/p", { busy: true }), used("b", "/p"), used("c", "/q")]);
    await actions.removeProject("/p");
    expect(store.get().tabs.map((t) => t.id)).toEqual([c.id]);
    expect(store.get().sessions.map((s) => s.id).sort()).toEqual(["a", "c"]);
    expect(store.get().projectCwd).toBe("/q");
    expect(JSON.parse(localStorage.getItem("orvex.archivedProjects")!)[0].path).toBe("/p");
  });

  it("removing the only project leaves a fresh session in \"~\"", async () => {
    const { store, actions } = workspace([createSessionTab("a")], [used("a", "/p")]);
    await actions.removeProject("/p", true);
    const [tab] = store.get().tabs;
    expect(store.get().tabs).toHaveLength(1);
    expect(store.get().sessions.map((s) => s.cwd)).toEqual(["~"]);
    expect(store.get().activeTabId).toBe(tab.id);
    expect(store.get().projectCwd).toBe("~");
    expect(localStorage.getItem("orvex.archivedProjects")).toBeNull();
  });
});

describe("moving projects and files", () => {
  it("a move rebases the stored sessions and re-roots open files", async () => {
    const file = fileEntry("/w/old/src/a.ts", "/w/old");
    const tab: WorkspaceTab = {
      ...createSessionTab("a"),
      layout: { type: "split", id: "s", dir: "right", children: [createLeaf("a"), createLeaf("pane")], sizes: [0.5, 0.5] },
      editorPanes: [{ id: "pane", files: [file], activeFileId: file.id }],
    };
    touchProject("/w/old");
    const { store, actions } = workspace([tab], [used("a", "/w/old")], { projectCwd: "/w/old" });
    await actions.moveProject("/w/old", "/w/new");
    expect(calls.find((c) => c.name === "session_rebase_project")?.args).toEqual({ fromCwd: "/w/old", toCwd: "/w/new" });
    const moved = store.get().tabs[0].editorPanes[0].files[0];
    expect(moved).toMatchObject({ id: file.id, path: "/w/new/src/a.ts", cwd: "/w/new" });
    expect(store.get().sessions[0].cwd).toBe("/w/new");
    expect(store.get().projectCwd).toBe("/w/new");
    expect(recentProjects()[0].path).toBe("/w/new");
  });

  it("with \"pane\" file tabs a file opens left of an empty chat, right of a used one", () => {
    const { store, actions } = workspace([createSessionTab("a")], [newSession({ id: "a", cwd: "/p" })]);
    actions.openFile("src/a.ts");
    const tab = store.get().tabs[0];
    expect(tab.layout.type === "split" && tab.layout.children.map((c) => (c.type === "leaf" ? c.id : "")).indexOf("a")).toBe(1);
    expect(tab.editorPanes[0].files[0].path).toBe("/p/src/a.ts");
    const second = workspace([createSessionTab("b")], [used("b", "/p")]);
    second.actions.openFile("/p/b.ts");
    const other = second.store.get().tabs[0];
    expect(other.layout.type === "split" && other.layout.children[0]).toEqual(createLeaf("b"));
  });

  it("a deleted folder takes its files out of every pane", () => {
    const file = fileEntry("/p/gone/a.ts", "/p");
    const tab: WorkspaceTab = {
      ...createSessionTab("a"),
      layout: { type: "split", id: "s", dir: "right", children: [createLeaf("a"), createLeaf("pane")], sizes: [0.5, 0.5] },
      editorPanes: [{ id: "pane", files: [file], activeFileId: file.id }],
    };
    const { store, actions } = workspace([tab], [used("a", "/p")], { dirtyFileIds: new Set([file.id]) });
    actions.followFileDelete("/p/gone");
    expect(store.get().tabs[0].editorPanes).toEqual([]);
    expect(leafIds(store.get().tabs[0].layout)).toEqual(["a"]);
    expect(store.get().dirtyFileIds.size).toBe(0);
  });
});

describe("terminals", () => {
  it("a new terminal opens in the project's dock; a remote project gets none", () => {
    const { store, actions } = workspace([createSessionTab("a")], [used("a", "/p")]);
    expect(actions.newTerminal()).toBe(true);
    expect(actions.newTerminal()).toBe(true);
    const [dock] = store.get().docks;
    expect(dock.projectPath).toBe("/p");
    expect(dock.pane.files.map((f) => f.path)).toEqual(["p", "p 2"]);
    expect(store.get().dockFocused).toBe(true);
    expect(store.get().tabs[0].terminalPanes ?? []).toEqual([]);
    const remote = workspace([createSessionTab("r")], [used("r", "remote://box/srv/app")], { projectCwd: "remote://box/srv/app" });
    expect(remote.actions.newTerminal()).toBe(false);
    remote.actions.toggleProjectTerminal();
    expect(remote.store.get().docks).toEqual([]);
  });

  it("toggling hides and shows the dock; closing its last terminal removes it", async () => {
    const { store, actions } = workspace([createSessionTab("a")], [used("a", "/p")]);
    actions.toggleProjectTerminal();
    expect(store.get().docks[0].open).toBe(true);
    actions.toggleProjectTerminal();
    expect(store.get().docks[0].open).toBe(false);
    expect(store.get().dockFocused).toBe(false);
    actions.showProjectTerminal();
    expect(store.get().docks[0].open).toBe(true);
    const [only] = store.get().docks[0].pane.files;
    await actions.dock.close(only.id);
    expect(store.get().docks).toEqual([]);
  });
});
