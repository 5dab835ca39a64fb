import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { LAST_SEEN_KEY, lastSeen, markSeen, returnedToChat } from "./lastSeen";
import { resetMetadataClient } from "./metadata";
import { panelView, resetPanelView, setOverviewTab } from "./viewPrefs";

describe("return after absence", () => {
  let notes = "";
  beforeEach(() => {
    localStorage.clear();
    resetMetadataClient();
    resetPanelView();
    const bridge = new FakeBridge().install();
    bridge.handle("session_metadata_list", () => [{ sessionId: "s", label: "", notes, updatedAt: 1 }]);
  });
  afterEach(() => delete window.__ORVEX__);

  it("keeps the 300 most recently seen chats", () => {
    for (let i = 0; i < 301; i++) markSeen([`s${i}`], i);
    expect(Object.keys(JSON.parse(localStorage.getItem(LAST_SEEN_KEY)!))).toHaveLength(300);
    expect(lastSeen("s0")).toBeUndefined();
    expect(lastSeen("s300")).toBe(300);
  });

  it("opens the Summary after the chosen absence only when the chat has notes", async () => {
    localStorage.setItem("orvex.sessionOverviewReturn", "5");
    setOverviewTab("files");
    markSeen(["s"], 0);
    notes = "  ";
    expect(await returnedToChat("s", 10 * 60_000)).toBe(false);
    resetMetadataClient();
    notes = "**A**\n- a";
    expect(await returnedToChat("s", 12 * 60_000)).toBe(false);
    expect(await returnedToChat("s", 20 * 60_000)).toBe(true);
    expect(panelView()).toMatchObject({ open: true, tab: "summary" });
    localStorage.setItem("orvex.sessionOverviewReturn", "off");
    expect(await returnedToChat("s", 60 * 60_000)).toBe(false);
  });
});
