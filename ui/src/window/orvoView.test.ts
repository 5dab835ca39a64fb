import { beforeEach, describe, expect, it } from "vitest";
import { useFakeBridge } from "../harness/testing/fakeBridge";
import { openOrvoDetails, orvoDetailsOpen, orvoDetailsTabRequest, orvoRailData, ROSTER_KEY } from "../orvos";
import { createWorkspaceActions } from "./actions";
import { createSessionTab, leafIds, splitLeaf, type WorkspaceTab } from "../workspace";
import { createOrvoView, orvoLeavesOut, SIDE_SESSION_GONE } from "./orvoView";
import { sessionHostOf } from "../workspace";
import { createSessionActions, defaultSessionHooks } from "./sessionActions";
import { workspaceStoreWith } from "../workspace/testing/store";
import { createViewStore } from "../workspace";
import { newSession, type Session } from "../workspace";

const s = (id: string, cwd: string): Session => newSession({ id, cwd });
const orvos = new Set(["orvo-chat"]);
const isOrvo = (id: string) => orvos.has(id);
const fresh = (cwd: string) => s(`fresh:${cwd}`, cwd);
const split = (a: string, b: string, focused = b): WorkspaceTab => {
  const tab = createSessionTab(a);
  return { ...tab, layout: splitLeaf(tab.layout, a, "right", b), focusedId: focused };
};

describe("orvo sessions never sit in tabs", () => {
  const home = "/home/u";
  const sessions = [s("a", "/p/one"), s("b", "/p/two"), s("orvo-chat", home)];

  it("leaves the tabs alone when none holds an orvo session", () => {
    const tabs = [createSessionTab("a")];
    expect(orvoLeavesOut({ tabs, sessions, activeTabId: tabs[0].id, projectCwd: "/p/one" }, isOrvo, fresh)).toBeNull();
  });

  it("closes the leaf of a split, keeps the tab active and opens the focused orvo session in its view", () => {
    const tab = split("a", "orvo-chat");
    const out = orvoLeavesOut({ tabs: [tab], sessions, activeTabId: tab.id, projectCwd: "/p/one" }, isOrvo, fresh)!;
    expect(out.tabs).toHaveLength(1);
    expect(leafIds(out.tabs[0].layout)).toEqual(["a"]);
    expect(out.tabs[0].focusedId).toBe("a");
    expect(out.activeTabId).toBe(tab.id);
    expect(out.focused).toBe("orvo-chat");
    expect(out.added).toEqual([]);
  });

  it.each([
    // [case, other tabs' sessions, expected fresh session folders]
    ["an emptied tab gets a fresh session of its project", ["b"], [home]],
    ["no fresh tab when another tab shows the project", ["b", "orvo-home"], []],
  ])("%s", (_, others, freshFolders) => {
    const all = [...sessions, s("orvo-home", home)];
    const orvoTab = createSessionTab("orvo-chat");
    const tabs = [orvoTab, ...others.map((id) => createSessionTab(id))];
    const out = orvoLeavesOut({ tabs, sessions: all, activeTabId: tabs[1].id, projectCwd: "/p/two" }, isOrvo, fresh)!;
    expect(out.added.map((x) => x.cwd)).toEqual(freshFolders);
    expect(out.tabs.some((t) => leafIds(t.layout).includes("orvo-chat"))).toBe(false);
    // The active tab survived, so it stays active; a focus elsewhere opens nothing.
    expect(out.activeTabId).toBe(tabs[1].id);
    expect(out.focused).toBeNull();
  });

  it("an emptied active tab gives the activity to the first tab of its project, else the first tab", () => {
    const orvoTab = createSessionTab("orvo-chat");
    const other = createSessionTab("b");
    const out = orvoLeavesOut({ tabs: [other, orvoTab], sessions, activeTabId: orvoTab.id, projectCwd: "/p/two" }, isOrvo, fresh)!;
    // The orvo tab's project is the home folder, which the fresh tab takes.
    expect(out.tabs).toHaveLength(2);
    expect(out.activeTabId).toBe(out.tabs[1].id);
    expect(out.added[0].cwd).toBe(home);
    expect(out.focused).toBe("orvo-chat");
  });
});

describe("the rail's view of the orvos", () => {
  const fake = useFakeBridge(() => undefined);
  beforeEach(() => {
    localStorage.clear();
    fake().handle("home_dir", () => "/home/u");
  });

  it("counts the replies that end out of sight and clears them when the orvo opens", async () => {
    localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1", sessionId: "chat", mascot: "cat", color: "red", projects: [] }]));
    const store = workspaceStoreWith([newSession({ id: "p", cwd: "/p" }), newSession({ id: "chat", cwd: "/home/u" })]);
    const views = createViewStore();
    const view = createOrvoView(store, views, { sessions: createSessionActions(store, createWorkspaceActions(store), { ...defaultSessionHooks, listChanged() {} }), askComposer() {} });
    const unbind = view.bind(false);
    const turn = (busy: boolean, text: string) =>
      store.set((st) => ({ sessions: st.sessions.map((x) => (x.id === "chat" ? { ...x, busy, blocks: [{ id: "u", role: "user", text: "hi" }, { id: "a", role: "assistant", text }] } : x)) }));
    turn(true, "");
    expect(orvoRailData().states.o1).toEqual({ status: "working", activity: "Thinking" });
    turn(false, "Hello.");
    turn(true, "");
    turn(false, "Again.");
    expect(orvoRailData().unseenCounts.o1).toBe(2);
    expect(orvoRailData().states.o1.status).toBe("idle");
    await view.open("o1");
    expect(views.get().orvo).toEqual({ orvoId: "o1", sessionId: "chat" });
    expect(orvoRailData()).toMatchObject({ activeId: "o1", unseenCounts: {} });
    // A reply that ends while it is open is seen.
    turn(true, "");
    turn(false, "Seen.");
    expect(orvoRailData().unseenCounts.o1).toBeUndefined();
    unbind();
  });
});

describe("the overview beside an orvo's chat and its side session", () => {
  const fake = useFakeBridge(() => undefined);
  beforeEach(() => {
    localStorage.clear();
    const bridge = fake();
    bridge.handle("home_dir", () => "/home/u");
    bridge.handle("session_get", () => null);
    bridge.handle("orvo_session_get", () => null);
  });

  function window() {
    localStorage.setItem(ROSTER_KEY, JSON.stringify([{ id: "o1", sessionId: "chat", mascot: "cat", color: "red", projects: [] }]));
    const launched = newSession({ id: "launched", cwd: "/p" });
    const store = workspaceStoreWith([newSession({ id: "p", cwd: "/p" }), newSession({ id: "chat", cwd: "/home/u" }), launched]);
    const views = createViewStore();
    let asked = 0;
    const view = createOrvoView(store, views, { sessions: createSessionActions(store, createWorkspaceActions(store), { ...defaultSessionHooks, listChanged() {} }), askComposer: () => void asked++ });
    const host = sessionHostOf(store, { shownOverTabs: () => views.get().orvo?.sessionId ?? null, sideOverTabs: () => (views.get().orvo ? view.sideSession() : null) });
    return { store, views, view, host, asked: () => asked, unbind: view.bind(false) };
  }

  it("opens with the chat until closed, and stays closed for the next open", async () => {
    const w = window();
    await w.view.open("o1");
    expect(orvoDetailsOpen()).toBe("o1");
    openOrvoDetails(null);
    w.view.close();
    await w.view.open("o1");
    expect(orvoDetailsOpen()).toBeNull();
    openOrvoDetails("o1");
    // Leaving the orvo view takes the panel along, to come back with the view.
    w.views.closeSurfaces();
    expect(orvoDetailsOpen()).toBeNull();
    await w.view.open("o1");
    expect(orvoDetailsOpen()).toBe("o1");
    w.unbind();
  });

  it("a launched session takes the focus beside the chat; asked again, back, or the panel closed, it goes", async () => {
    const w = window();
    await w.view.open("o1");
    const before = w.asked();
    await w.view.openSide("chat", "launched");
    expect([w.view.sideSession(), w.host.focusedSessionId(), w.host.isVisible("chat"), w.host.isVisible("launched")]).toEqual(["launched", "launched", true, true]);
    expect(w.asked()).toBe(before + 1);
    await w.view.openSide("chat", "launched");
    expect([w.view.sideSession(), w.host.focusedSessionId()]).toEqual([null, "chat"]);
    await w.view.openSide("chat", "launched");
    openOrvoDetails(null);
    expect(w.view.sideSession()).toBeNull();
    // Nothing to load: no side session, the overview shows its sessions.
    await w.view.openSide("chat", "gone");
    expect([w.view.sideSession(), orvoDetailsOpen()]).toEqual([null, "o1"]);
    // A side session asked for another orvo session than the shown one is dropped.
    await w.view.openSide("other-chat", "launched");
    expect(w.view.sideSession()).toBeNull();
    w.unbind();
  });

  it("the chat opens the overview on a tab, closing the side session; with the view closed nothing opens", async () => {
    const w = window();
    await w.view.open("o1");
    await w.view.openSide("chat", "launched");
    expect(w.view.sideSession()).toBe("launched");
    w.view.showOverview("changes");
    expect([orvoDetailsOpen(), orvoDetailsTabRequest()?.tab, w.view.sideSession(), w.host.focusedSessionId()]).toEqual(["o1", "changes", null, "chat"]);
    w.view.close();
    w.view.showOverview("changes");
    expect(orvoDetailsOpen()).toBeNull();
    w.unbind();
  });

  it("opens a launched session in the workspace, leaving the orvo view; a missing one is refused", async () => {
    const w = window();
    await w.view.open("o1");
    await expect(w.view.openInWorkspace("gone")).rejects.toThrow(SIDE_SESSION_GONE);
    expect(w.views.get().orvo).not.toBeNull();
    await w.view.openSide("chat", "launched");
    let listed = 0;
    w.view.bindSessionList(() => void listed++);
    await w.view.openInWorkspace("launched");
    expect([w.views.get().orvo, w.view.sideSession(), orvoDetailsOpen(), listed]).toEqual([null, null, null, 1]);
    const st = w.store.get();
    expect(leafIds(st.tabs.find((t) => t.id === st.activeTabId)!.layout)).toContain("launched");
    w.unbind();
  });
});
