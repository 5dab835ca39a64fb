// The window an automation run uses, over a real store and the root's real
// tab, session and view actions: Run now's session in another project ends
// in front, with its project the window's and the sidebar asked for its list.
import { describe, expect, it } from "vitest";
import { automationWindowOf } from "../automations";
import { createSessionListRequest, createSessionTab, createViewStore, createWorkspaceStore, newSession, type RootActions } from "../workspace";
import { testWorkspaceState } from "../workspace/testing/workspaceState";
import { createWorkspaceActions } from "./actions";
import { createProjectActions, defaultProjectHooks } from "./projectActions";
import { createSessionActions, defaultSessionHooks } from "./sessionActions";

function root(): RootActions {
  const first = newSession({ id: "chat", cwd: "/p" });
  const store = createWorkspaceStore(testWorkspaceState([createSessionTab(first.id)], [first]));
  const tabs = createWorkspaceActions(store);
  const views = createViewStore();
  const sessions = createSessionActions(store, tabs, { ...defaultSessionHooks, closeSurfaces: views.closeSurfaces });
  const projects = createProjectActions(store, tabs, sessions, { ...defaultProjectHooks, closeSurfaces: views.closeSurfaces });
  return { store, tabs, sessions, projects, views, sessionList: createSessionListRequest() };
}

describe("the automation window", () => {
  it.each([
    ["a new run session placed in front", true],
    ["a run session placed behind", false],
  ])("shows the sidebar's list of the run's project for %s", (_, show) => {
    const r = root();
    let listed = 0;
    r.sessionList!.bind(() => listed++);
    r.views.openSearch();
    expect(r.views.surfaceOpen()).toBe(true);
    const win = automationWindowOf(r);
    const run = newSession({ id: "run", cwd: "/q" });
    win.placeSession(run, show);
    win.showSessions(run.id);
    const s = r.store.get();
    expect(s.projectCwd).toBe("/q");
    expect(s.tabs.find((t) => t.id === s.activeTabId)?.focusedId).toBe("run");
    expect(r.views.surfaceOpen()).toBe(false);
    expect(listed).toBe(1);
  });
});
