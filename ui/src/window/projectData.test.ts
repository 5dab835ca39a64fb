// A project's data: the purge of a deleted project and the move of its local
// entries, against the real local stores and the commands answered at the
// process boundary.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { writeProjectChatBackground } from "../backgrounds";
import { FakeBridge } from "../harness/testing/fakeBridge";
import { setProjectModel } from "../models/choices";
import { assignProject, projectLabel, projectSidebarTab, setProjectLabel, setProjectSidebarTab, writeProjectGroups } from "../projects";
import { resetSessionClientForTests } from "../sessionStore";
import { FLAG_KEYS, FOLDERS_KEY, writeFolders, writeGroupFlag } from "../sidebar";
import { readCiRepairs, resetCiRepairMemory, writeCiRepair } from "../github";
import { countSavedConversations, moveProjectSettings, purgeProjectData } from "./projectData";

let bridge: FakeBridge;
const summary = (id: string) => ({ id, title: id, cwd: "/p/old", harness: "claude", createdAt: 1, updatedAt: 1 });

beforeEach(() => {
  localStorage.clear();
  resetCiRepairMemory();
  resetSessionClientForTests();
  bridge = new FakeBridge().install();
});
afterEach(() => {
  delete window.__ORVEX__;
});

/** Every local store holds an entry of the project. */
function seed(project: string): void {
  writeProjectGroups([{ id: "g", name: "Work", collapsed: false } as never]);
  assignProject(project, "g");
  setProjectLabel(project, "Old label");
  writeProjectChatBackground(project, { path: "/img/bg.png" } as never);
  setProjectModel(project, "claude", "sonnet");
  setProjectSidebarTab(project, "changes");
  writeFolders(project, [{ id: "f", name: "Fixes", sessionIds: ["a"], collapsed: false }]);
  writeGroupFlag(project, "pinned", true);
}

const storedMentions = (text: string) => Object.keys(localStorage).filter((k) => (localStorage.getItem(k) ?? "").includes(text));

describe("purgeProjectData", () => {
  it("deletes one conversation after another past failures, then the logo and background, then the local entries", async () => {
    seed("/p/old");
    bridge.handle("session_list_by_project", () => [summary("a"), summary("b"), summary("c")]);
    bridge.handle("session_delete", (args) => {
      if (args.sessionId === "b") throw new Error("busy");
      return null;
    });
    bridge.handle("remove_project_logo", () => {
      throw new Error("no logo");
    });
    bridge.handle("remove_project_chat_background", () => null);
    await purgeProjectData("/p/old/");
    expect(bridge.calls.map((c) => [c.name, c.args.sessionId ?? c.args.project ?? c.args.cwd])).toEqual([
      ["session_list_by_project", "/p/old"],
      ["session_delete", "a"],
      ["session_delete", "b"],
      ["session_delete", "c"],
      ["remove_project_logo", "/p/old"],
      ["remove_project_chat_background", "/p/old"],
    ]);
    expect(bridge.calls.filter((c) => c.name === "session_delete").every((c) => (c.args.imagePaths as unknown[]).length === 0)).toBe(true);
    // The session folders and their flags stay with the folder on disk; every other entry is gone.
    expect(storedMentions("/p/old").sort()).toEqual([FLAG_KEYS.pinned, FOLDERS_KEY].sort());
    expect(projectSidebarTab("/p/old")).toBeNull();
  });

  it("a list that fails deletes nothing and still clears the rest; the count is then 0", async () => {
    seed("/p/old");
    bridge.handle("session_list_by_project", () => {
      throw new Error("database is locked");
    });
    bridge.handle("remove_project_logo", () => null);
    bridge.handle("remove_project_chat_background", () => null);
    expect(await countSavedConversations("/p/old")).toBe(0);
    await purgeProjectData("/p/old");
    expect(bridge.calls.some((c) => c.name === "session_delete")).toBe(false);
    expect(projectLabel("/p/old")).not.toBe("Old label");
  });
});

describe("moveProjectSettings", () => {
  it("moves every store's entry; each store keeps its own rule for a key already taken", () => {
    seed("/p/old");
    const repair = (id: string, cwd: string, startedAt: number) => writeCiRepair(id, { id, cwd, sessionId: "a", repo: "acme/widgets", number: 7, headOid: "abc", checks: [{ name: "unit", workflow: "CI", url: null }], startedAt, phase: "completed" });
    repair("r-old", "/p/old", 1);
    repair("r-other", "/p/older", 2);
    setProjectLabel("/p/new", "New label");
    setProjectSidebarTab("/p/new", "files");
    moveProjectSettings("/p/old/", "/p/new");
    expect(storedMentions('/p/old"')).toEqual([]);
    // The CI repairs follow their folder; a repair of another folder, even one the old path begins, stays.
    expect(readCiRepairs().map((r) => [r.id, r.cwd])).toEqual([["r-other", "/p/older"], ["r-old", "/p/new"]]);
    // Decor keeps the new folder's own label; the sidebar tab takes the moved one.
    expect(projectLabel("/p/new")).toBe("New label");
    expect(projectSidebarTab("/p/new")).toBe("changes");
  });
});

describe("countSavedConversations", () => {
  it("counts the project's list", async () => {
    bridge.handle("session_list_by_project", () => [summary("a"), summary("b"), summary("c")]);
    expect(await countSavedConversations("/p/old")).toBe(3);
  });
});
