// The root's actions on a real store. Without the bridge a confirmation
// resolves as refused, the answer "No" a person gives.
import { describe, expect, it } from "vitest";
import { createWorkspaceActions } from "./actions";
import { createLeaf, createSessionTab, fileEntry, leafIds, type WorkspaceTab } from "../workspace";
import { setOrvoSessionTest } from "../sessionStore";
import { newSession, type Session } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { createWorkspaceStore, VISIT_LIMIT, type WorkspaceState } from "../workspace";

function workspace(tabs: WorkspaceTab[], sessions: Session[], extra: Partial<WorkspaceState> = {}) {
  const store = createWorkspaceStore(testWorkspaceState(tabs, sessions, extra));
  return { store, actions: createWorkspaceActions(store) };
}

const session = (id: string, cwd = "/p") => newSession({ id, cwd });

describe("closing", () => {
  it("a project's last tab stays; its last pane resets to a new session", async () => {
    const tab = createSessionTab("a");
    const other = createSessionTab("b");
    const used = { ...session("a"), blocks: [{ id: "u", role: "user" as const, text: "hi" }] };
    const { store, actions } = workspace([tab, other], [used, session("b", "/q")]);
    const before = store.get();
    await actions.closeTab(tab.id);
    expect(store.get()).toBe(before);
    await actions.closeLeafOrEntry("a");
    const reset = store.get().tabs[0];
    expect(reset.id).toBe(tab.id);
    expect(leafIds(reset.layout)).not.toContain("a");
    expect(store.get().sessions.find((s) => s.id === reset.focusedId)?.cwd).toBe("/p");
    // A blank session's tab is already as fresh as it gets.
    const again = store.get();
    await actions.closeLeafOrEntry(reset.focusedId);
    expect(store.get()).toBe(again);
  });

  it("closing a tab keeps the sessions that live without one: a habit's run and an orvo's chat", async () => {
    setOrvoSessionTest((id) => id === "orvo-chat");
    try {
      const tab = createSessionTab("a");
      const run = { ...session("run", "/home"), ephemeral: true } as Session;
      const { store, actions } = workspace([tab, createSessionTab("b")], [session("a"), session("b"), run, session("orvo-chat", "/home")]);
      await actions.closeTab(tab.id);
      expect(store.get().sessions.map((s) => s.id)).toEqual(["b", "run", "orvo-chat"]);
    } finally {
      setOrvoSessionTest(() => false);
    }
  });

  it("No to closing a tab with unsaved files changes no tab, pane or terminal", async () => {
    const file = fileEntry("/p/a.ts", "/p");
    const term = { id: "t1", path: "p", cwd: "/p", terminal: true as const };
    const tab: WorkspaceTab = {
      ...createSessionTab("a"),
      layout: { type: "split", id: "x", dir: "right", children: [createLeaf("a"), createLeaf("pane"), createLeaf("tp")], sizes: [0.4, 0.3, 0.3] },
      editorPanes: [{ id: "pane", files: [file], activeFileId: file.id }],
      terminalPanes: [{ id: "tp", files: [term], activeFileId: "t1" }],
    };
    const keep = createSessionTab("b");
    const { store, actions } = workspace([tab, keep], [session("a"), session("b")], { dirtyFileIds: new Set([file.id]) });
    const before = store.get();
    await actions.closeTab(tab.id);
    expect(store.get()).toBe(before);
  });

  it.each<[string, number, number, string]>([
    ["the active entry at index 2 of 4 gives way to the one moved there", 4, 2, "e3"],
    ["the last of 3 gives way to the new last", 3, 2, "e1"],
  ])("%s", async (_name, count, index, expected) => {
    const files = Array.from({ length: count }, (_, i) => ({ ...fileEntry(`/p/${i}.ts`, "/p"), id: `e${i}` }));
    const tab: WorkspaceTab = {
      ...createSessionTab("a"),
      layout: { type: "split", id: "x", dir: "right", children: [createLeaf("a"), createLeaf("pane")], sizes: [0.5, 0.5] },
      editorPanes: [{ id: "pane", files, activeFileId: `e${index}` }],
    };
    const { store, actions } = workspace([tab], [session("a")]);
    await actions.closeEntry("pane", `e${index}`);
    const pane = store.get().tabs[0].editorPanes[0];
    expect(pane.files).toHaveLength(count - 1);
    expect(pane.activeFileId).toBe(expected);
  });

  it("close all with open files closes only them and the orvo view; without files it leaves the orvo view alone", async () => {
    const file = fileEntry("/p/a.ts", "/p");
    const tab: WorkspaceTab = {
      ...createSessionTab("a"),
      layout: { type: "split", id: "x", dir: "right", children: [createLeaf("a"), createLeaf("pane")], sizes: [0.5, 0.5] },
      editorPanes: [{ id: "pane", files: [file], activeFileId: file.id }],
    };
    const store = createWorkspaceStore(testWorkspaceState([tab, createSessionTab("b")], [session("a"), session("b")]));
    let orvoClosed = 0;
    const actions = createWorkspaceActions(store, { closeSurfaces() {}, closeOrvoView: () => void orvoClosed++ });
    expect(await actions.closeAllTabs()).toBe(true);
    expect([store.get().tabs.length, leafIds(store.get().tabs[0].layout), store.get().tabs[0].editorPanes, orvoClosed]).toEqual([2, ["a"], [], 1]);
    expect(await actions.closeAllTabs()).toBe(true);
    expect([store.get().tabs.length, orvoClosed]).toEqual([1, 1]);
  });

  it("actions on ids that no longer exist do nothing", async () => {
    const { store, actions } = workspace([createSessionTab("a")], [session("a")]);
    const before = store.get();
    await actions.closeTab("gone");
    await actions.closeEntry("gone", "gone");
    actions.focusLeaf("gone");
    actions.movePane("gone", "a", "left");
    actions.resizePane("gone", "x", 0, 0.5);
    expect(store.get()).toBe(before);
  });
});

describe("visits", () => {
  it(`the back list keeps the last ${VISIT_LIMIT} tabs; back after a close skips the closed tab`, async () => {
    const tabs = Array.from({ length: 53 }, (_, i) => createSessionTab(`s${i}`));
    const { store, actions } = workspace(tabs, tabs.map((_, i) => session(`s${i}`, `/p${i % 2}`)));
    for (let i = 1; i <= 52; i++) actions.activateTab(tabs[i].id);
    const { back } = store.get().visits;
    expect(back).toHaveLength(VISIT_LIMIT);
    expect(back[0]).toBe(tabs[2].id);
    store.set({ tabs: store.get().tabs.filter((t) => t.id !== tabs[51].id) });
    actions.visitBack();
    expect(store.get().activeTabId).toBe(tabs[50].id);
  });
});

describe("new tabs and splits", () => {
  it("+ inserts a session tab after the active one and focuses it; a split resets its siblings to equal shares", () => {
    const a = createSessionTab("a");
    const b = createSessionTab("b");
    const { store, actions } = workspace([a, b], [session("a"), session("b")]);
    actions.newSessionTab();
    const s = store.get();
    expect(s.tabs.map((t) => t.id)).toEqual([a.id, s.activeTabId, b.id]);
    expect(s.composerFocusToken).toBe(1);
    actions.splitFocused("right");
    actions.splitFocused("right");
    const layout = store.get().tabs[1].layout;
    expect(layout.type === "split" && layout.sizes.map((x) => Math.round(x * 1000) / 1000)).toEqual([0.333, 0.333, 0.333]);
  });
});

describe("the strip a window binds", () => {
  it("cycles through its items and closes only an active app-view or orvo tab", () => {
    const { actions } = workspace([createSessionTab("a")], [newSession({ id: "a", cwd: "/p" })]);
    const ids = ["tab-1", "app-view:whiteboard", "orvo:lead"];
    let active = "tab-1";
    const closed: string[] = [];
    const unbind = actions.bindStrip({ ids: () => ids, activeId: () => active, select: (id) => void (active = id), close: (id) => void closed.push(id) });
    expect(actions.closeActiveStripView()).toBe(false);
    actions.cycleTab(-1);
    expect([active, actions.closeActiveStripView()]).toEqual(["orvo:lead", true]);
    actions.activateTabAt(1);
    expect([active, actions.closeActiveStripView()]).toEqual(["app-view:whiteboard", true]);
    expect(closed).toEqual(["orvo:lead", "app-view:whiteboard"]);
    unbind();
    expect(actions.closeActiveStripView()).toBe(false);
  });

  it("hands close-others and close-all to the strip when it takes them; close-every-tab keeps tabs outside its list", async () => {
    const [a, b, c] = [createSessionTab("a"), createSessionTab("b"), createSessionTab("c")];
    const { store, actions } = workspace([a, b, c], [session("a"), session("b"), session("c", "/q")], { activeTabId: a.id });
    const asked: string[] = [];
    let takes = true;
    actions.bindStrip({
      ids: () => [],
      activeId: () => a.id,
      select() {},
      close() {},
      closeOthers: () => (takes ? (asked.push("others"), Promise.resolve()) : null),
      closeAll: () => (takes ? (asked.push("all"), Promise.resolve(true)) : null),
    });
    await actions.closeOtherTabs();
    await actions.closeAllTabs();
    expect([asked, store.get().tabs.length]).toEqual([["others", "all"], 3]);
    expect(await actions.closeEveryTab([b.id])).toBe(true);
    expect(store.get().tabs.map((t) => t.id)).toEqual([a.id, c.id]);
    takes = false;
    await actions.closeOtherTabs();
    expect(store.get().tabs.map((t) => t.id)).toEqual([a.id]);
  });
});

