// A scripted ClickUp core for front-end tests: the clickup_* commands over
// in-memory lists and tasks, answering in the core's record shapes and
// failing with its error objects.

import { FakeBridge } from "../../harness/testing/fakeBridge";

export interface FakeTask {
  id: string;
  name: string;
  listId: string;
  status?: { status: string; type: string; color: string };
  dateUpdated?: number;
  dueDate?: number | null;
  startDate?: number | null;
  priority?: number | null;
  assignees?: { id: number; username: string; email?: string }[];
  markdownDescription?: string | null;
}

export class FakeClickup {
  bridge = new FakeBridge();
  connected = true;
  lists = new Map<string, { id: string; name: string; statuses: { status: string; type: string; color: string; orderindex: number }[] }>();
  members = new Map<string, { id: number; username: string; email: string }[]>();
  tasks: FakeTask[] = [];
  /** The next calls of a command fail with this error object. */
  failures = new Map<string, unknown[]>();
  pageSize = 100;
  /** Attachments of a task's details, by task id. */
  attachments = new Map<string, { id: string; title: string; url: string; size: number | null }[]>();
  /** Attachment ids whose download fails. */
  brokenDownloads = new Set<string>();
  /** File names whose upload fails once. */
  failingUploads = new Set<string>();
  private next = 1;

  install(): this {
    this.bridge.install();
    const fail = (name: string) => {
      const queue = this.failures.get(name);
      if (queue?.length) throw queue.shift();
    };
    const task = (t: FakeTask) => ({
      id: t.id,
      name: t.name,
      listId: t.listId,
      status: t.status ?? { status: "to do", type: "open", color: "#888" },
      dateUpdated: t.dateUpdated ?? 1,
      dueDate: t.dueDate ?? null,
      startDate: t.startDate ?? null,
      priority: t.priority ?? null,
      assignees: (t.assignees ?? []).map((a) => ({ email: "", initials: "", color: "", profilePicture: null, ...a })),
      markdownDescription: t.markdownDescription ?? null,
      url: `https://app.clickup.com/t/${t.id}`,
      tags: [],
      customFields: [],
    });
    const on = (name: string, run: (args: Record<string, unknown>) => unknown) =>
      this.bridge.handle(name, (args) => {
        fail(name);
        return run(args);
      });
    on("clickup_status", () => ({ connected: this.connected }));
    on("clickup_me", () => ({ id: 1, username: "Ada Lovelace", email: "ada@x", initials: "AL", color: "", profilePicture: null }));
    on("clickup_list", (a) => {
      const l = this.lists.get(String(a.listId));
      if (!l) throw { kind: "notFound" };
      return { ...l, permissionLevel: null };
    });
    on("clickup_list_members", (a) => this.members.get(String(a.listId)) ?? []);
    on("clickup_tasks", (a) => {
      const of = this.tasks.filter((t) => t.listId === a.listId && (a.includeClosed || t.status?.type !== "closed"));
      const page = Number(a.page);
      const slice = of.slice(page * this.pageSize, (page + 1) * this.pageSize);
      return { tasks: slice.map(task), lastPage: (page + 1) * this.pageSize >= of.length };
    });
    on("clickup_task", (a) => {
      const t = this.tasks.find((x) => x.id === a.taskId);
      if (!t) throw { kind: "notFound" };
      return task(t);
    });
    on("clickup_create_task", (a) => {
      const input = a.input as Record<string, unknown>;
      const t: FakeTask = { id: `new${this.next++}`, name: String(input.name), listId: String(a.listId), dateUpdated: Date.now() + 1 };
      this.tasks.push(t);
      return task(t);
    });
    on("clickup_update_task", (a) => {
      const t = this.tasks.find((x) => x.id === a.taskId);
      if (!t) throw { kind: "notFound" };
      const input = a.input as Record<string, unknown>;
      if (typeof input.name === "string") t.name = input.name;
      if (typeof input.status === "string") t.status = { status: input.status, type: "custom", color: "" };
      if ("due_date" in input) t.dueDate = input.due_date as number | null;
      t.dateUpdated = Date.now();
      return task(t);
    });
    on("clickup_task_details", (a) => ({
      task: task(this.tasks.find((x) => x.id === a.taskId)!),
      attachments: (this.attachments.get(String(a.taskId)) ?? []).map((x) => ({ extension: "", thumbnail: null, date: null, ...x })),
      comments: [],
      commentsFailed: false,
    }));
    on("clickup_download_attachment", (a) => {
      if (this.brokenDownloads.has(String(a.attachmentId))) throw { kind: "network" };
      const att = (this.attachments.get(String(a.taskId)) ?? []).find((x) => x.id === a.attachmentId)!;
      return { path: `/cache/${a.taskId}/${a.attachmentId}/${att.title}`, name: att.title, size: att.size ?? 0 };
    });
    on("clickup_upload_attachment", (a) => {
      if (this.failingUploads.delete(String(a.name))) throw { kind: "server" };
      return { id: `up-${String(a.name)}`, title: String(a.name) };
    });
    return this;
  }

  calls(name: string) {
    return this.bridge.commands(name);
  }
}
