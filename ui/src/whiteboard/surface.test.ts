import { describe, expect, it } from "vitest";
import { createViewActions, openAppViews, shownAppView, shownViewsKey, subscribeShownViews } from "../workspace/viewActions";
import { createViewStore } from "../workspace/viewState";
import { closeWhiteboard, whiteboardOpen } from "./surface";

describe("the whiteboard among the workspace's views", () => {
  it("tracks the whiteboard as a strip view: shown, covered by search, hidden for a tab and closed with its tab", () => {
    const views = createViewStore();
    const actions = createViewActions(views, { notesEnabled: () => true });
    let changes = 0;
    const stop = subscribeShownViews(() => changes++);
    try {
      expect(actions.openView("whiteboard")).toBe(true);
      expect([whiteboardOpen(), shownViewsKey(), changes]).toEqual([true, "whiteboard", 1]);
      expect(shownAppView(views.get())).toBe("whiteboard");
      expect(openAppViews(views.get())).toEqual(["whiteboard"]);
      views.keepTab("whiteboard");
      actions.openView("search");
      expect(shownAppView(views.get())).toBe("search");
      expect(openAppViews(views.get())).toEqual(["search", "whiteboard"]);
      // A workspace tab hides both; their tabs stay.
      views.keepTab("search");
      actions.hideViews();
      expect([whiteboardOpen(), views.get().search, shownAppView(views.get())]).toEqual([false, false, null]);
      expect(openAppViews(views.get())).toEqual(["search", "whiteboard"]);
      actions.openView("whiteboard");
      actions.closeView("whiteboard");
      expect([whiteboardOpen(), views.get().tabbed]).toEqual([false, ["search"]]);
    } finally {
      stop();
      closeWhiteboard();
    }
  });
});
