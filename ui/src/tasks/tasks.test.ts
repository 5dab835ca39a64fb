import { normalizeTask, rankTaskCandidates, taskInsertionText, taskPickerCandidates, type TaskRecord } from "./index";

const task = (id: string, title: string, over: Partial<TaskRecord> = {}): TaskRecord => ({ id, title, body: "", status: "todo", tags: [], createdAt: 0, updatedAt: 0, ...over });

describe("the # picker's tasks", () => {
  it("offers the folder's Todo tasks, then those of no project, without archived or other statuses", () => {
    const tasks = [
      task("old", "Old", { projectCwd: "/p", updatedAt: 1 }),
      task("new", "New", { projectCwd: "/p/", updatedAt: 5 }),
      task("mine", "Mine", { updatedAt: 9 }),
      task("other", "Other project", { projectCwd: "/q" }),
      task("done", "Done", { status: "completed" }),
      task("gone", "Archived", { archivedAt: 3 }),
      normalizeTask({ id: "later", title: "Deferred", body: "", status: "deferred", tags: [], createdAt: 0, updatedAt: 4 }),
    ];
    expect(taskPickerCandidates(tasks, "/p").map((c) => `${c.group}:${c.task.id}`)).toEqual(["project:new", "project:old", "personal:mine"]);
    expect(taskPickerCandidates(tasks, null).map((c) => c.task.id)).toEqual(["mine"]);
    // A query ranks within each group, the project's first.
    const ranked = rankTaskCandidates([...tasks, task("fix", "Fix login", { body: "the old flow" })], "old", "/p");
    expect(ranked.map((c) => c.task.id)).toEqual(["old", "fix"]);
  });

  it("inserts the task's title, tags and body, ending with a blank line", () => {
    expect(taskInsertionText(task("t", "Ship it", { tags: ["release", "ui"], body: "  Check the notes.  " }))).toBe("Task: Ship it\n\nTags: #release #ui\n\nCheck the notes.\n\n");
    expect(taskInsertionText(task("t", "Plain"))).toBe("Task: Plain\n\n");
  });
});
