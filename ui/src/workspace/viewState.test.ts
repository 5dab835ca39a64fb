import { describe, expect, it } from "vitest";
import { createViewStore } from "./viewState";

describe("settings over the other surfaces", () => {
  it("closes the search and the palette when settings open and brings the search back when they close", () => {
    const views = createViewStore();
    views.openSearch();
    views.openSettings({ section: "appearance" });
    expect(views.get()).toMatchObject({ search: false, settings: { section: "appearance" }, palette: null });
    // Opening again (another section) keeps what was open first.
    views.openSettings({ section: "chat" });
    views.closeSettings();
    expect(views.get()).toMatchObject({ search: true, settings: null });
    views.closeSurfaces();
    views.openSettings();
    views.closeSettings();
    expect(views.get().search).toBe(false);
  });
});

describe("orvo tabs of the inset layout", () => {
  it("keeps an orvo's tab while its view is hidden, once per orvo, until it is dropped or its orvo is gone", () => {
    const views = createViewStore();
    views.showOrvo({ orvoId: "lead", sessionId: "s1" });
    views.keepOrvoTab("lead");
    views.keepOrvoTab("lead");
    views.keepOrvoTab("scout");
    views.closeSurfaces();
    expect(views.get()).toMatchObject({ orvo: null, orvoTabs: ["lead", "scout"] });
    const before = views.get();
    views.keepOrvoTabsOf(() => true);
    expect(views.get()).toBe(before);
    views.keepOrvoTabsOf((id) => id !== "lead");
    expect(views.get().orvoTabs).toEqual(["scout"]);
    views.keepTab("search");
    views.dropTabs();
    expect(views.get()).toMatchObject({ tabbed: [], orvoTabs: [] });
  });
});
