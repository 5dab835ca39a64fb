import { describe, expect, it } from "vitest";
import { createSessionTab, leafIds, splitLeaf, type WorkspaceTab } from "./model";
import { orvoLeavesOut } from "./orvoView";
import { newSession, type Session } from "./sessions";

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
