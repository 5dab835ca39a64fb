import { describe, expect, it } from "vitest";
import { createSheetChatUnseen } from "./views/whiteboardChats";

describe("a Whiteboard chat's unseen reply", () => {
  it("marks a sheet chat's unseen finish until the Whiteboard shows it, and again after it runs again", () => {
    const t = createSheetChatUnseen();
    const sheet = (id: string) => id === "sheet";
    const none = new Set<string>();
    expect(t.update(new Set(["other"]), none, none, sheet)).toBe(false);
    expect(t.update(new Set(["sheet"]), none, none, sheet)).toBe(true);
    expect(t.update(new Set(["sheet"]), none, new Set(["sheet"]), sheet)).toBe(false);
    expect(t.update(new Set(["sheet"]), none, none, sheet)).toBe(false);
    // It runs again, and finishes unseen again.
    expect(t.update(new Set(["sheet"]), new Set(["sheet"]), none, sheet)).toBe(true);
    expect(t.update(new Set(["sheet"]), none, none, sheet)).toBe(true);
  });
});
