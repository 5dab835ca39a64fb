import { describe, expect, it } from "vitest";
import { boardCountsLabel, viewsListEntries } from "./viewsList";

describe("the views list", () => {
  it("keeps each rail's order, Notes only while on, Inbox and Automations always", () => {
    const offered = new Set(["notes", "tasks", "kanban", "whiteboard"]);
    const list = (kind: "full" | "compact" | "inset", notes = true) => viewsListEntries(kind, (k) => offered.has(k), notes).map((e) => `${e.key}${e.disabled ? "-" : ""}`);
    expect(list("full")).toEqual(["inbox-", "notes", "automations-", "tasks", "whiteboard", "kanban"]);
    expect(list("compact", false)).toEqual(["inbox-", "tasks", "automations-", "whiteboard", "kanban"]);
    expect(list("inset")).toEqual(["inbox-", "notes", "tasks", "automations-", "whiteboard", "kanban"]);
  });

  it("reads the board's counts, leaving out the zero ones", () => {
    expect(boardCountsLabel({ in_progress: 3, needs_attention: 0, done: 12 })).toBe("Session Manager, 3 in progress, 12 done");
    expect(boardCountsLabel({ in_progress: 0, needs_attention: 0, done: 0 })).toBe("Session Manager");
  });
});
