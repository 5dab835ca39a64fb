// The front end's ClickUp client: one method per ClickUp command of the
// core, every reply read defensively into the records below, every failure
// read into a `ClickupError`.

import { invokeRaw } from "../bridge/core";

export type ClickupErrorKind = "notConnected" | "auth" | "forbidden" | "notFound" | "rateLimited" | "invalid" | "server" | "network";
const KINDS: readonly ClickupErrorKind[] = ["notConnected", "auth", "forbidden", "notFound", "rateLimited", "invalid", "server", "network"];
export const REJECTED = "ClickUp rejected the request.";

export class ClickupError extends Error {
  readonly kind: ClickupErrorKind;
  readonly retryAfterSeconds: number | null;
  constructor(kind: ClickupErrorKind, message?: string, retryAfterSeconds: number | null = null) {
    super(kind === "invalid" ? message || REJECTED : kind);
    this.name = "ClickupError";
    this.kind = kind;
    this.retryAfterSeconds = kind === "rateLimited" ? retryAfterSeconds ?? 60 : null;
  }
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown, fallback = ""): string => (typeof v === "string" ? v : fallback);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const nonEmpty = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const HTTP = /^https?:\/\//i;

/** A failed command read into a ClickupError ("network" for anything unknown). */
export function readClickupError(error: unknown): ClickupError {
  if (error instanceof ClickupError) return error;
  if (isObject(error) && KINDS.includes(error.kind as ClickupErrorKind)) {
    const kind = error.kind as ClickupErrorKind;
    if (kind === "rateLimited") {
      const wait = num(error.retryAfterSeconds);
      return new ClickupError(kind, undefined, !wait ? 60 : Math.max(wait, 1));
    }
    return new ClickupError(kind, kind === "invalid" ? text(error.message) || REJECTED : undefined);
  }
  return new ClickupError("network");
}

export interface ClickupUser {
  id: number;
  username: string;
  email: string;
  initials: string;
  color: string;
  profilePicture: string | null;
}
export interface ClickupListStatus {
  status: string;
  type: string;
  color: string;
  orderindex: number;
}
export interface ClickupList {
  id: string;
  name: string;
  statuses: ClickupListStatus[];
  permissionLevel: string | null;
}
export interface ClickupCustomField {
  id: string;
  name: string;
  type: string;
  text: string;
  color: string | null;
}
export type ClickupPriority = 1 | 2 | 3 | 4;
export interface ClickupTask {
  id: string;
  name: string;
  markdownDescription: string | null;
  status: { status: string; type: string; color: string };
  priority: ClickupPriority | null;
  assignees: ClickupUser[];
  startDate: number | null;
  dueDate: number | null;
  dateUpdated: number;
  dateCreated: number | null;
  dateClosed: number | null;
  customId: string | null;
  tags: string[];
  customFields: ClickupCustomField[];
  url: string;
  listId: string;
}
export interface ClickupTaskPage {
  tasks: ClickupTask[];
  lastPage: boolean;
}
export interface ClickupAttachment {
  id: string;
  title: string;
  url: string;
  extension: string;
  size: number | null;
  date: number | null;
}
export interface ClickupComment {
  id: string;
  text: string;
  user: ClickupUser;
  date: number | null;
}
export interface ClickupTaskDetails {
  task: ClickupTask;
  attachments: ClickupAttachment[];
  checklists: { id: string; name: string; items: { id: string; name: string; resolved: boolean }[] }[];
  subtasks: { id: string; name: string; status: string; color: string; url: string | null }[];
  linkedTaskIds: string[];
  dependencies: { id: string; kind: "waitingOn" | "blocking" }[];
  creator: ClickupUser | null;
  watchers: ClickupUser[];
  timeEstimate: number | null;
  timeSpent: number | null;
  points: number | null;
  parentId: string | null;
  comments: ClickupComment[];
  commentsFailed: boolean;
}
export interface DownloadedAttachment {
  path: string;
  name: string;
  size: number;
}
export interface FileToUpload {
  path?: string | null;
  data?: string | null;
  name: string;
  mimeType: string;
}

export function readUser(v: unknown): ClickupUser {
  const o = isObject(v) ? v : {};
  return { id: num(o.id) ?? 0, username: text(o.username), email: text(o.email), initials: text(o.initials), color: text(o.color), profilePicture: typeof o.profilePicture === "string" ? o.profilePicture : null };
}
const readUsers = (v: unknown) => list(v).map(readUser);

export function readList(v: unknown): ClickupList {
  const o = isObject(v) ? v : {};
  return {
    id: text(o.id),
    name: text(o.name),
    statuses: list(o.statuses).map((s) => {
      const e = isObject(s) ? s : {};
      return { status: text(e.status), type: text(e.type), color: text(e.color), orderindex: num(e.orderindex) ?? 0 };
    }),
    permissionLevel: typeof o.permissionLevel === "string" ? o.permissionLevel : null,
  };
}

export function readTask(v: unknown): ClickupTask {
  const o = isObject(v) ? v : {};
  const status = isObject(o.status) ? o.status : {};
  const priority = num(o.priority);
  return {
    id: text(o.id),
    name: text(o.name),
    markdownDescription: typeof o.markdownDescription === "string" ? o.markdownDescription : null,
    status: { status: text(status.status), type: text(status.type), color: text(status.color) },
    priority: priority === 1 || priority === 2 || priority === 3 || priority === 4 ? priority : null,
    assignees: readUsers(o.assignees),
    startDate: num(o.startDate),
    dueDate: num(o.dueDate),
    dateUpdated: num(o.dateUpdated) ?? 0,
    dateCreated: num(o.dateCreated),
    dateClosed: num(o.dateClosed),
    customId: nonEmpty(o.customId),
    tags: list(o.tags).filter((t): t is string => typeof t === "string"),
    customFields: list(o.customFields)
      .map((f) => {
        const e = isObject(f) ? f : {};
        return { id: text(e.id), name: text(e.name), type: text(e.type), text: text(e.text), color: nonEmpty(e.color) };
      })
      .filter((f) => f.text !== ""),
    url: text(o.url),
    listId: text(o.listId),
  };
}

export function readTaskPage(v: unknown): ClickupTaskPage {
  const o = isObject(v) ? v : {};
  return { tasks: list(o.tasks).map(readTask), lastPage: o.lastPage !== false };
}

export function readTaskDetails(v: unknown): ClickupTaskDetails {
  const o = isObject(v) ? v : {};
  const obj = (x: unknown) => (isObject(x) ? x : {});
  return {
    task: readTask(o.task),
    attachments: list(o.attachments)
      .map(obj)
      .map((a) => ({ id: text(a.id), title: text(a.title), url: HTTP.test(text(a.url)) ? text(a.url) : "", extension: text(a.extension), size: num(a.size), date: num(a.date) }))
      .filter((a) => a.url !== ""),
    checklists: list(o.checklists)
      .map(obj)
      .map((c) => ({ id: text(c.id), name: text(c.name), items: list(c.items).map(obj).map((i) => ({ id: text(i.id), name: text(i.name), resolved: i.resolved === true })) })),
    subtasks: list(o.subtasks)
      .map(obj)
      .map((s) => ({ id: text(s.id), name: text(s.name), status: text(s.status), color: text(s.color), url: HTTP.test(text(s.url)) ? text(s.url) : null })),
    linkedTaskIds: list(o.linkedTaskIds).filter((t): t is string => typeof t === "string" && t !== ""),
    dependencies: list(o.dependencies)
      .map(obj)
      .map((d) => ({ id: text(d.id), kind: d.kind === "blocking" ? ("blocking" as const) : ("waitingOn" as const) }))
      .filter((d) => d.id !== ""),
    creator: isObject(o.creator) ? readUser(o.creator) : null,
    watchers: readUsers(o.watchers),
    timeEstimate: num(o.timeEstimate),
    timeSpent: num(o.timeSpent),
    points: num(o.points),
    parentId: nonEmpty(o.parentId),
    comments: list(o.comments)
      .map(obj)
      .map((c) => ({ id: text(c.id), text: text(c.text), user: readUser(c.user), date: num(c.date) }))
      .filter((c) => c.text.trim() !== ""),
    commentsFailed: o.commentsFailed === true,
  };
}

async function call(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  try {
    return await invokeRaw(name, args);
  } catch (error) {
    throw readClickupError(error);
  }
}

export const clickupClient = {
  async isConnected(): Promise<boolean> {
    const reply = await call("clickup_status");
    return isObject(reply) && reply.connected === true;
  },
  async setToken(token: string): Promise<{ id: number; username: string }> {
    const trimmed = token.trim();
    if (!trimmed || trimmed.length > 200) throw new ClickupError("auth");
    const user = readUser(await call("clickup_set_token", { token: trimmed }));
    return { id: user.id, username: user.username };
  },
  me: async () => readUser(await call("clickup_me")),
  disconnect: async (): Promise<void> => void (await call("clickup_disconnect")),
  list: async (listId: string) => readList(await call("clickup_list", { listId })),
  members: async (listId: string) => readUsers(await call("clickup_list_members", { listId })),
  tasks: async (listId: string, page: number, includeClosed: boolean) => readTaskPage(await call("clickup_tasks", { listId, page, includeClosed })),
  task: async (taskId: string) => readTask(await call("clickup_task", { taskId })),
  taskDetails: async (taskId: string) => readTaskDetails(await call("clickup_task_details", { taskId })),
  createTask: async (listId: string, input: Record<string, unknown>) => readTask(await call("clickup_create_task", { listId, input })),
  updateTask: async (taskId: string, input: Record<string, unknown>) => readTask(await call("clickup_update_task", { taskId, input })),
  postComment: async (taskId: string, text: string): Promise<void> => void (await call("clickup_post_comment", { taskId, text })),
  async downloadAttachment(taskId: string, attachmentId: string): Promise<DownloadedAttachment> {
    const o = await call("clickup_download_attachment", { taskId, attachmentId });
    const r = isObject(o) ? o : {};
    if (!text(r.path)) throw new ClickupError("server");
    return { path: text(r.path), name: text(r.name, "attachment") || "attachment", size: num(r.size) ?? 0 };
  },
  saveAttachment: async (taskId: string, attachmentId: string, destination: string): Promise<void> =>
    void (await call("clickup_save_attachment", { taskId, attachmentId, destination })),
  async uploadAttachment(taskId: string, file: FileToUpload): Promise<{ id: string; title: string }> {
    const o = await call("clickup_upload_attachment", { taskId, path: file.path ?? null, data: file.data ?? null, name: file.name, mime: file.mimeType });
    const r = isObject(o) ? o : {};
    return { id: text(r.id), title: text(r.title) };
  },
};
export type ClickupClient = typeof clickupClient;
