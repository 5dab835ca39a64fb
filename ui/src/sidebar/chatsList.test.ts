import { describe, expect, it } from "vitest";
import { isScratchFolder } from "../lib/paths";
import { chatMenuEntries, mergeChats } from "./chatsList";
import type { SessionFolder } from "./folders";
import type { SidebarSession } from "./sessionList";

const chat = (id: string, o: Partial<SidebarSession> = {}): SidebarSession => ({ id, cwd: `/h/.orvex/scratch/${id}`, harness: "claude", updatedAt: 1, ...o }) as SidebarSession;

describe("the chats list", () => {
  it("merges chats and side chats by id, the later record winning, drops archived ones, in the session order", () => {
    const merged = mergeChats([chat("a", { updatedAt: 5, title: "old" }), chat("b", { updatedAt: 9 }), chat("gone", { archived: true })], [chat("a", { updatedAt: 5, title: "new" }), chat("p", { updatedAt: 1, pinned: true })]);
    expect(merged.map((s) => `${s.id}${s.title ? ":" + s.title : ""}`)).toEqual(["p", "b", "a:new"]);
  });

  it("offers the chat actions with the folders, checking the chat's own", () => {
    const folders: SessionFolder[] = [
      { id: "f1", name: "Ideas", sessionIds: ["a"], collapsed: false },
      { id: "f2", name: "Later", sessionIds: ["x"], collapsed: false },
    ];
    let list: readonly SessionFolder[] = folders;
    const entries = chatMenuEntries({ chat: chat("a"), folders, pin: () => undefined, rename: () => undefined, openOverview: () => undefined, changeFolders: (f) => (list = f(list)), renameFolder: () => undefined, remove: () => undefined });
    const labels = entries.map((e) => (e.kind === "item" ? `${e.label}${e.checked ? " ✓" : ""}` : "—"));
    expect(labels).toEqual(["Pin", "Rename", "Open Session overview", "—", "New folder", "Move to Ideas ✓", "Move to Later", "Remove from folder", "—", "Delete"]);
    const move = entries.find((e) => e.kind === "item" && e.label === "Move to Later");
    if (move?.kind === "item") move.run?.();
    expect(list.find((f) => f.id === "f2")?.sessionIds).toEqual(["x", "a"]);
    expect(list.some((f) => f.sessionIds.includes("a") && f.id === "f1")).toBe(false);
  });

  it.each([
    ["/home/u/.orvex/scratch/abc", true],
    ["/home/u/.orvex/scratch", true],
    ["C:\\Users\\u\\.orvex\\scratch\\abc", true],
    ["/home/u/.orvex/scratchpad", false],
    ["/home/u/work/app", false],
  ])("%s is a scratch folder: %s", (folder, expected) => {
    expect(isScratchFolder(folder)).toBe(expected);
  });
});
