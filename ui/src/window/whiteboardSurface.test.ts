import { describe, expect, it } from "vitest";
import { createWorkspaceActions } from "./actions";
import {
  createSessionTab,
  newSession,
  createWorkspaceStore,
  createViewActions,
  openAppViews,
  shownAppView,
  shownViewsKey,
  subscribeShownViews,
  createViewStore,
  type ViewStore,
} from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { closeWhiteboard, whiteboardOpen } from "../whiteboard";

const opened = () => {
  const views = createViewStore();
  const actions = createViewActions(views, { notesEnabled: () => true });
  actions.openView("whiteboard");
  return { views, actions };
};

describe("the whiteboard among the workspace's views", () => {
  it("tracks the whiteboard as a strip view: shown, covered by search, hidden for a tab and closed with its tab", () => {
    const views = createViewStore();
    const actions = createViewActions(views, { notesEnabled: () => true });
    let changes = 0;
    const stop = subscribeShownViews(() => changes++);
    try {
      expect(actions.openView("whiteboard")).toBe(true);
      expect([whiteboardOpen(), shownViewsKey(), changes, views.surfaceOpen()]).toEqual([true, "whiteboard", 1, true]);
      expect(shownAppView(views.get())).toBe("whiteboard");
      expect(openAppViews(views.get())).toEqual(["whiteboard"]);
      views.keepTab("whiteboard");
      actions.openView("search");
      expect([whiteboardOpen(), shownAppView(views.get())]).toEqual([false, "search"]);
      expect(openAppViews(views.get())).toEqual(["search", "whiteboard"]);
      // A workspace tab hides both; their tabs stay.
      views.keepTab("search");
      actions.openView("whiteboard");
      actions.hideViews();
      expect([whiteboardOpen(), views.get().search, shownAppView(views.get()), views.surfaceOpen()]).toEqual([false, false, null, false]);
      expect(openAppViews(views.get())).toEqual(["search", "whiteboard"]);
      actions.openView("whiteboard");
      actions.closeView("whiteboard");
      expect([whiteboardOpen(), views.get().tabbed]).toEqual([false, ["search"]]);
    } finally {
      stop();
      closeWhiteboard();
    }
  });

  it.each<[string, (views: ViewStore) => void]>([
    ["search opens", (v) => v.openSearch()],
    ["the go-to-file palette opens", (v) => v.openPalette("")],
    ["the project's file search opens", (v) => v.openFileSearch()],
    ["an orvo's conversation shows", (v) => v.showOrvo({ orvoId: "lead", sessionId: "s1" })],
    ["a chat is opened from the sidebar or the rail", (v) => v.closeSurfaces()],
  ])("the whiteboard hides when %s, keeping its tab", (_, act) => {
    const { views } = opened();
    views.keepTab("whiteboard");
    act(views);
    expect([whiteboardOpen(), views.get().tabbed]).toEqual([false, ["whiteboard"]]);
  });

  it("settings close the whiteboard and bring it back when they close", () => {
    const { views } = opened();
    views.openSettings({ section: "appearance" });
    expect([whiteboardOpen(), views.surfaceOpen()]).toEqual([false, true]);
    views.openSettings({ section: "chat" });
    views.closeSettings();
    expect(whiteboardOpen()).toBe(true);
    // Settings opened with nothing else open bring nothing back.
    views.closeSurfaces();
    views.openSettings();
    views.closeSettings();
    expect(whiteboardOpen()).toBe(false);
  });

  it("the title bar's back closes settings first, then the whiteboard with its tab, then nothing", () => {
    const { views, actions } = opened();
    views.keepTab("whiteboard");
    views.openSettings();
    expect(actions.closeFirstView()).toBe(true);
    expect([views.get().settings, whiteboardOpen()]).toEqual([null, true]);
    expect(actions.closeFirstView()).toBe(true);
    expect([whiteboardOpen(), views.get().tabbed]).toEqual([false, []]);
    expect(actions.closeFirstView()).toBe(false);
  });

  it("a new chat tab closes the whiteboard so that the chat shows", () => {
    const { views } = opened();
    const tab = createSessionTab("a");
    const store = createWorkspaceStore(testWorkspaceState([tab], [newSession({ id: "a", cwd: "/p" })]));
    createWorkspaceActions(store, { closeSurfaces: views.closeSurfaces }).newSessionTab();
    expect([whiteboardOpen(), store.get().tabs.length]).toEqual([false, 2]);
  });
});
