import { beforeEach, describe, expect, it } from "vitest";
import { clampRightPanelWidth, rightPanel, rightPanelDrawn, rightPanelOffered, rightPanelTabs, shownRightPanelTab } from "./rightPanel";

describe("right panel", () => {
  beforeEach(() => {
    localStorage.clear();
    rightPanel.reload();
  });

  it.each([
    [100, 1600, 220],
    [288, 1600, 288],
    [900, 1600, 640],
    [600, 1000, 500],
    [300, 300, 220],
    [Number.NaN, 1600, 288],
  ])("clamps %d in a %d px window to %d", (width, windowWidth, out) => {
    expect(clampRightPanelWidth(width, windowWidth)).toBe(out);
  });

  const base = { inset: true, settingsOpen: false, viewShown: false, projectCwd: "/work/app" };
  it.each([
    [base, true],
    [{ ...base, inset: false }, false],
    [{ ...base, settingsOpen: true }, false],
    [{ ...base, viewShown: true }, false],
    [{ ...base, projectCwd: "~" }, false],
  ])("is offered in %j: %s", (context, offered) => {
    expect(rightPanelOffered(context)).toBe(offered);
    expect(rightPanelDrawn(context, true)).toBe(offered);
    expect(rightPanelDrawn(context, false)).toBe(false);
  });

  it("shows the stored tab when it has content, else the first one that has", () => {
    const tabs = rightPanelTabs(["files", "changes", "graph"], (t) => t !== "files");
    expect(tabs).toEqual(["changes", "graph"]);
    expect(shownRightPanelTab("graph", tabs)).toBe("graph");
    expect(shownRightPanelTab("files", tabs)).toBe("changes");
    expect(shownRightPanelTab("files", [])).toBeNull();
  });

  it("stores the open flag, the chosen tab and the committed width", () => {
    expect(rightPanel.get()).toMatchObject({ open: false, tab: "files", width: 288 });
    rightPanel.toggle();
    expect(localStorage.getItem("orvex.rightPanelOpen")).toBe("1");
    rightPanel.toggle();
    expect(localStorage.getItem("orvex.rightPanelOpen")).toBe("0");
    rightPanel.chooseTab("graph");
    expect(rightPanel.get()).toMatchObject({ open: true, tab: "graph" });
    expect(localStorage.getItem("orvex.rightPanelTab")).toBe("graph");
    expect(localStorage.getItem("orvex.rightPanelOpen")).toBe("1");
    rightPanel.commitWidth(5000);
    expect(rightPanel.get().width).toBeLessThanOrEqual(640);
    expect(Number(localStorage.getItem("orvex.rightPanelWidth"))).toBe(rightPanel.get().width);
  });

  it("keeps its value when nothing changed", () => {
    const before = rightPanel.get();
    let heard = 0;
    const stop = rightPanel.subscribe(() => heard++);
    rightPanel.commitWidth(288);
    stop();
    expect(heard).toBe(0);
    expect(rightPanel.get()).toBe(before);
  });
});
