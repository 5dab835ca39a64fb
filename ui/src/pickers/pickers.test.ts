import { describe, expect, it } from "vitest";
import { boardCardActions, currentProjectsFirst, dividerBefore, modelShortLabel, olderChatsNote, pickerProjects, projectFilterLabels, projectItems, shownRows, type BoardCardRecord, type PickerItem } from "./pickerState";
import { createProjectChatsLoader, projectChatItems, type ProjectChatsState } from "./projectChats";

const chat = (i: number, cwd = "/w/app"): PickerItem => ({ id: `c${i}`, label: `Chat ${i}`, detail: "app", project: { key: cwd, cwd }, chat: { harness: "codex", updatedAt: i } });

describe("chat picker", () => {
  it("shows 50 of 70 chats with a limit, and the older-chats note; a query searches all", () => {
    const items = Array.from({ length: 70 }, (_, i) => chat(i));
    const idle = shownRows(items, { query: "", limit: 50 });
    expect(idle.rows).toHaveLength(50);
    expect(olderChatsNote(idle.omitted)).toBe("20 older chats: search to find");
    expect(olderChatsNote(1)).toBe("1 older chat: search to find");
    expect(shownRows(items, { query: " chat 6", limit: 50 }).rows.map((r) => r.id)).toEqual(["c6", ...Array.from({ length: 10 }, (_, i) => `c${60 + i}`)]);
  });

  it("offers a project filter only for several projects and shows full paths for alike names", () => {
    expect(pickerProjects([chat(1), chat(2)])).toHaveLength(1);
    const projects = pickerProjects([chat(1, "/a/app"), chat(2, "/b/app"), chat(3, "/c/web")]);
    expect(Object.fromEntries(projectFilterLabels(projects))).toEqual({ "/a/app": "/a/app", "/b/app": "/b/app", "/c/web": "web" });
    const filtered = shownRows([chat(1, "/a/app"), chat(2, "/b/app")], { query: "", projectKey: "/b/app" });
    expect(filtered.rows.map((r) => r.id)).toEqual(["c2"]);
    expect(shownRows([chat(1, "/a/app")], { query: "", projectKey: "/gone" }).rows).toHaveLength(1);
  });

  it("places dividers after the current row and before lower rows", () => {
    const rows = [{ ...chat(1), current: true }, chat(2), { ...chat(3), lower: true }, { ...chat(4), lower: true }];
    expect(rows.map((_, i) => dividerBefore(rows, i))).toEqual([false, true, true, false]);
  });

  it("puts current projects first and marks the rest lower", () => {
    const items = projectItems(["/p/one", "/p/two/"]);
    const ordered = currentProjectsFirst(items, ["/p/two", "/p/new"]);
    expect(ordered.map((i) => [i.id, !!i.lower])).toEqual([["/p/two/", false], ["/p/new", false], ["/p/one", true]]);
    expect(currentProjectsFirst(items, [])).toEqual(items);
  });

  it("shortens model ids", () => {
    expect(modelShortLabel("codex", "gpt-5")).toBe("gpt-5");
    expect(modelShortLabel("claude", "claude:sonnet-4.6")).toBe("Sonnet 4.6");
    expect(modelShortLabel("opencode", "opencode:anthropic/claude-x")).toBe("claude-x");
    expect(modelShortLabel("nope", "a:")).toBe("a:");
  });

  it("lists a project's live chats newest first and drops a stale answer", async () => {
    const items = projectChatItems("/w/app", [
      { id: "a", cwd: "/w/app", harness: "codex", updatedAt: 1 },
      { id: "b", cwd: "/w/app", harness: "codex", updatedAt: 3, title: " " },
      { id: "c", cwd: "/w/app", harness: "codex", updatedAt: 2, archived: true },
      { id: "d", cwd: "/w/app", harness: "codex", updatedAt: 4 },
    ], new Set(["d"]));
    expect(items.map((i) => [i.id, i.label])).toEqual([["b", "New session"], ["a", "New session"]]);
    const states: ProjectChatsState[] = [];
    let resolveFirst: (v: []) => void = () => {};
    const loader = createProjectChatsLoader((cwd) => (cwd === "/one" ? new Promise((r) => (resolveFirst = r)) : Promise.reject(new Error("x"))), (s) => states.push(s));
    loader.load("/one");
    loader.load("/two");
    resolveFirst([]);
    await new Promise((r) => setTimeout(r, 0));
    expect(states.map((s) => s.status)).toEqual(["loading", "loading", "error"]);
  });
});

describe("board card", () => {
  const card = (over: Partial<BoardCardRecord>): BoardCardRecord => ({ sessionId: "s", runId: "r", harness: "codex", title: "T", cwd: "/p", status: "running", ...over });
  it("offers Start, Edit and Delete draft on a draft, only Remove from board on a running card", () => {
    const all = { start: true, edit: true, delete: true };
    expect(boardCardActions(card({ status: "todo", runId: "draft:1" }), all)).toEqual(["start", "edit", "delete"]);
    expect(boardCardActions(card({}), all)).toEqual(["remove"]);
    expect(boardCardActions(card({ status: "todo", runId: "r" }), all)).toEqual(["remove"]);
  });
});
