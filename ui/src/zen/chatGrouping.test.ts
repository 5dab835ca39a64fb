import { describe, expect, it } from "vitest";
import { groupChatsByProject, setZenChatsByProject, zenChatsByProject, zenPickerProjects, ZEN_CHATS_BY_PROJECT_KEY } from "./chatGrouping";

const name = (cwd: string) => cwd.split("/").pop() ?? cwd;

describe("Zen's chat grouping", () => {
  it("stores '1' while on and removes the key while off, telling open lists", () => {
    let heard = 0;
    const listen = () => heard++;
    window.addEventListener("orvex:zen-chats-by-project-change", listen);
    setZenChatsByProject(true);
    expect(localStorage.getItem(ZEN_CHATS_BY_PROJECT_KEY)).toBe("1");
    expect(zenChatsByProject()).toBe(true);
    setZenChatsByProject(false);
    expect(localStorage.getItem(ZEN_CHATS_BY_PROJECT_KEY)).toBeNull();
    expect(heard).toBe(2);
    localStorage.setItem(ZEN_CHATS_BY_PROJECT_KEY, "yes");
    expect(zenChatsByProject()).toBe(false);
    window.removeEventListener("orvex:zen-chats-by-project-change", listen);
  });

  it("groups by project in the order of each project's newest chat", () => {
    const chats = [
      { id: "a1", cwd: "/w/a", updatedAt: 1 },
      { id: "b1", cwd: "/w/b", updatedAt: 5 },
      { id: "a2", cwd: "/w/a", updatedAt: 3 },
    ];
    expect(groupChatsByProject(chats, name).map((g) => [g.label, g.chats.map((c) => c.id)])).toEqual([
      ["b", ["b1"]],
      ["a", ["a2", "a1"]],
    ]);
  });

  it("offers the current chat's project first, real projects only, each once, narrowed by the search", () => {
    expect(zenPickerProjects("/w/c", ["/w/a", "/w/c", "~", "/w/b"], "", name)).toEqual(["/w/c", "/w/a", "/w/b"]);
    expect(zenPickerProjects("~", ["/w/a", "/w/b"], " B ", name)).toEqual(["/w/b"]);
  });
});
