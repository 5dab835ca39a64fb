import { afterEach, describe, expect, it } from "vitest";
import { createViewActions, newTabViews, openAppViews, registerAppView, registerBrowserSurface } from "./viewActions";
import { createViewStore } from "./viewState";

describe("view actions", () => {
  afterEach(() => registerBrowserSurface(null));

  function browserLog() {
    const log: string[] = [];
    registerBrowserSurface({ showInView: (url) => log.push(`view ${url}`), openSidePanel: (url) => log.push(`side ${url}`) });
    return log;
  }

  it("opens notes only while notes are enabled", () => {
    const views = createViewStore();
    let enabled = false;
    const actions = createViewActions(views, { notesEnabled: () => enabled });
    const before = views.get();
    expect(actions.openView("notes")).toBe(false);
    expect(views.get()).toBe(before);
    enabled = true;
    expect(actions.openView("search")).toBe(true);
  });

  it.each([
    ["no view is open: the side panel", {}, "side https://example.com/a"],
    ["the search view is open: the browser view", { search: true }, "view https://example.com/a"],
    ["settings are open: the browser view", { settings: {} }, "view https://example.com/a"],
  ])("a link while %s", (_, initial, expected) => {
    const log = browserLog();
    const views = createViewStore(initial);
    expect(createViewActions(views, { notesEnabled: () => true }).openView("browser", { url: "https://example.com/a" })).toBe(true);
    expect(log).toEqual([expected]);
  });

  it("opens no link while no browser is registered", () => {
    expect(createViewActions(createViewStore(), { notesEnabled: () => true }).openView("browser", { url: "https://example.com" })).toBe(false);
  });

  it("lists the open app views and closes them", () => {
    const views = createViewStore();
    const actions = createViewActions(views, { notesEnabled: () => true });
    expect(openAppViews(views.get())).toEqual([]);
    actions.openView("search");
    expect(openAppViews(views.get())).toEqual(["search"]);
    actions.closeView("search");
    expect(openAppViews(views.get())).toEqual([]);
  });

  it("keeps a tabbed view's tab while another tab shows, until the view itself closes", () => {
    const views = createViewStore();
    const actions = createViewActions(views, { notesEnabled: () => true });
    actions.openView("search");
    views.keepTab("search");
    views.closeSurfaces();
    expect(views.get().search).toBe(false);
    expect(openAppViews(views.get())).toEqual(["search"]);
    actions.closeView("search");
    expect(openAppViews(views.get())).toEqual([]);
    views.keepTab("search");
    views.dropTabs();
    expect(views.get().tabbed).toEqual([]);
  });
});

describe("views another feature provides", () => {
  afterEach(() => {
    for (const key of ["notes", "inbox", "browser"] as const) registerAppView(key, null);
  });

  it("the new-tab menu offers the registered views in its order, notes only while enabled; opening one closes the surfaces", () => {
    const log: string[] = [];
    for (const key of ["inbox", "notes", "browser"] as const) registerAppView(key, { open: () => log.push(`open ${key}`), close: () => log.push(`close ${key}`) });
    expect(newTabViews({ notesEnabled: () => true })).toEqual(["browser", "notes", "inbox"]);
    expect(newTabViews({ notesEnabled: () => false })).toEqual(["browser", "inbox"]);
    const views = createViewStore({ search: true });
    const actions = createViewActions(views, { notesEnabled: () => true });
    expect(actions.openView("inbox")).toBe(true);
    expect(views.get().search).toBe(false);
    actions.closeView("inbox");
    expect(actions.openView("whiteboard")).toBe(false);
    expect(log).toEqual(["open inbox", "close inbox"]);
  });
});
