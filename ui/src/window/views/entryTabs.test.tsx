import { fireEvent, render, screen } from "@testing-library/react";
import { useSyncExternalStore } from "react";
import { describe, expect, it } from "vitest";
import { createWorkspaceActions } from "../actions";
import { changesEntry, commitEntry, createLeaf, createSessionTab, diffEntry, fileEntry, sessionChangesEntry, type PaneFile, type WorkspaceTab } from "../../workspace";
import { WindowActionsContext, type WindowActions } from "../windowActions";
import { newSession } from "../../workspace";
import { createWorkspaceStore } from "../../workspace";
import { entryLabel, entryTooltip } from "../../workspace";
import { testWorkspaceState } from "../../workspace/testing/workspaceState";
import { EntryTabs, entryMenu } from "./entryTabs";

describe("file tab labels", () => {
  it.each([
    ["a staged diff", diffEntry("/p/src/a.ts", "/p", "staged"), "a.ts (Staged)", "/p/src/a.ts (Staged)"],
    ["a working-tree diff", diffEntry("/p/src/a.ts", "/p"), "a.ts (Working Tree)", "/p/src/a.ts (Working Tree)"],
    ["a commit without subject", commitEntry("/p", { sha: "abcdef1234", shortSha: "abcdef1", subject: "" }), "abcdef1", "abcdef1 — "],
    ["a commit", commitEntry("/p", { sha: "abcdef1234", shortSha: "abcdef1", subject: "Fix it" }), "Fix it", "abcdef1 — Fix it"],
    ["staged changes", changesEntry("/p", null, "staged"), "Staged Changes", "Staged changes"],
    ["session changes", sessionChangesEntry("/p", "s1"), "Session Changes", "Changes captured for this session only"],
    ["a reviewed file", fileEntry("/p/b.md", "/p", true), "b.md (Working Tree)", "/p/b.md (Working Tree)"],
    ["a plain file", fileEntry("/p/b.md", "/p"), "b.md", "/p/b.md"],
  ])("%s", (_, entry, label, tooltip) => {
    expect(entryLabel(entry)).toBe(label);
    expect(entryTooltip(entry)).toBe(tooltip);
  });
});

describe("file tab menu", () => {
  const ids = (entries: ReturnType<typeof entryMenu>) => entries.map((e) => (e.kind === "item" ? e.id : "|"));

  it("offers the file actions for plain files and only closing for others", () => {
    expect(ids(entryMenu(fileEntry("/p/a.ts", "/p"), 2))).toEqual(["open-default", "reveal", "|", "copy-path", "copy-relative-path", "copy-name", "|", "close", "close-others"]);
    expect(ids(entryMenu(changesEntry("/p"), 2))).toEqual(["close", "close-others"]);
    expect(ids(entryMenu({ ...fileEntry("/p", "/p"), terminal: true }, 2))).toEqual(["close", "close-others"]);
  });

  it("disables Close Others for a pane's only tab", () => {
    const closeOthers = (count: number) => entryMenu(fileEntry("/p/a.ts", "/p"), count).find((e) => e.kind === "item" && e.id === "close-others");
    expect(closeOthers(1)).toMatchObject({ disabled: true });
    expect(closeOthers(3)).toMatchObject({ disabled: false });
  });
});

describe("file tab strip gestures", () => {
  const entry = (name: string, preview = false): PaneFile => ({ ...fileEntry(`/p/${name}`, "/p"), id: name, ...(preview ? { preview: true } : {}) });

  function strip(files: PaneFile[], paneDrag?: () => void) {
    const tab: WorkspaceTab = {
      ...createSessionTab("s"),
      layout: { type: "split", id: "x", dir: "right", children: [createLeaf("s"), createLeaf("pane")], sizes: [0.5, 0.5] },
      editorPanes: [{ id: "pane", files, activeFileId: files[0].id }],
    };
    const store = createWorkspaceStore(testWorkspaceState([tab], [newSession({ id: "s", cwd: "/p" })]));
    const actions = createWorkspaceActions(store);
    const root = { store, tabs: actions } as unknown as WindowActions;
    const pane = () => store.get().tabs[0].editorPanes[0];
    function Strip() {
      const p = useSyncExternalStore(store.subscribe, () => store.get().tabs[0].editorPanes[0]);
      return (
        <WindowActionsContext.Provider value={root}>
          <EntryTabs
            pane={p}
            activeId={p.activeFileId}
            dirtyFileIds={new Set()}
            onSelect={(id) => actions.selectEntry("pane", id)}
            onClose={(id) => void actions.closeEntry("pane", id)}
            onPaneDragStart={paneDrag}
          />
        </WindowActionsContext.Provider>
      );
    }
    render(<Strip />);
    // The webview lays the tabs out 100 px wide side by side; jsdom lays out nothing.
    const tabEl = (id: string) => document.querySelector<HTMLElement>(`[data-entry-tab="${id}"]`)!;
    files.forEach((f, i) => {
      tabEl(f.id).getBoundingClientRect = () => ({ left: i * 100, right: i * 100 + 100, top: 0, bottom: 24, width: 100, height: 24, x: i * 100, y: 0, toJSON() {} }) as DOMRect;
    });
    return { pane, tabEl };
  }

  it("dragging a tab past its neighbours reorders the pane; the release selects nothing more", () => {
    const { pane, tabEl } = strip([entry("a.ts"), entry("b.ts"), entry("c.ts")]);
    fireEvent.pointerDown(tabEl("a.ts"), { button: 0, pointerId: 1, clientX: 50, clientY: 10 });
    expect(pane().activeFileId).toBe("a.ts");
    fireEvent.pointerMove(window, { pointerId: 1, clientX: 120, clientY: 10, buttons: 1 });
    fireEvent.pointerMove(window, { pointerId: 1, clientX: 260, clientY: 10, buttons: 1 });
    fireEvent.pointerUp(window, { pointerId: 1, clientX: 260, clientY: 10 });
    expect(pane().files.map((f) => f.id)).toEqual(["b.ts", "c.ts", "a.ts"]);
    fireEvent.click(tabEl("c.ts"));
    expect(pane().activeFileId).toBe("a.ts");
  });

  it("a double click pins a preview tab", () => {
    const { pane, tabEl } = strip([entry("a.ts"), entry("b.ts", true)]);
    expect(tabEl("b.ts").hasAttribute("data-preview")).toBe(true);
    fireEvent.doubleClick(tabEl("b.ts"));
    expect(pane().files.map((f) => !!f.preview)).toEqual([false, false]);
    expect(tabEl("b.ts").hasAttribute("data-preview")).toBe(false);
  });

  it("the pane drags from its handle and the empty strip, never from a tab", () => {
    let drags = 0;
    const { tabEl } = strip([entry("a.ts"), entry("b.ts")], () => drags++);
    fireEvent.pointerDown(tabEl("b.ts"), { button: 0, pointerId: 1, clientX: 150, clientY: 10 });
    fireEvent.pointerUp(window, { pointerId: 1, clientX: 150, clientY: 10 });
    expect(drags).toBe(0);
    fireEvent.pointerDown(screen.getByTitle("Drag to reorder pane"), { button: 0, pointerId: 1 });
    fireEvent.pointerDown(screen.getByRole("tablist", { name: "Open files" }), { button: 0, pointerId: 1 });
    expect(drags).toBe(2);
  });

  it("a pane that cannot move shows no handle", () => {
    strip([entry("a.ts"), entry("b.ts")]);
    expect(screen.queryByTitle("Drag to reorder pane")).toBeNull();
  });
});
