import { describe, expect, it } from "vitest";
import { boardCountsLabel, markedLabel, viewsListEntries } from "./viewsList";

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

  it("names the Inbox's new items and the Whiteboard's unseen reply while marked", () => {
    const marks = { inbox: true, whiteboard: true };
    expect(markedLabel("inbox", "Inbox", marks)).toBe("Inbox, new items");
    expect(markedLabel("whiteboard", "Whiteboard", marks)).toBe("Whiteboard, new reply");
    expect(markedLabel("inbox", "Inbox", { inbox: false, whiteboard: true })).toBe("Inbox");
    expect(markedLabel("notes", "Notes", marks)).toBe("Notes");
  });

  it("marks the bar's list in the project bar's order", () => {
    const offered = new Set(["notes", "tasks", "kanban", "whiteboard", "activity"]);
    expect(viewsListEntries("bar", (k) => offered.has(k), true).map((e) => e.key)).toEqual(["inbox", "notes", "activity", "tasks", "automations", "whiteboard", "kanban"]);
  });
});
