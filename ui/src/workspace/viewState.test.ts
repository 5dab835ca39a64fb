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
