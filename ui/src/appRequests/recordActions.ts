// The app actions on the user's records: tasks, notes, artifacts, ClickUp,
// activity, the Whiteboard and chat cards. Creating actions derive their
// record's id from the caller and the request id, so a retry finds it.

import { filterTasks, localDay, parseTaskStatus, subtasksFromInput, type TaskRecord, type TaskStatus, type TaskUpsert } from "../tasks";
import { deriveNoteTitle } from "../notes";
import { pathKey } from "../lib/paths";
import { chooseProject, defaultProjectCwd, guardProject, isOrvoChat, orvoOfCaller, projectCwdOf, type Caller } from "./projects";
import { normalizeDrawOps } from "./whiteboardOps";
import { bodyOf, checkRequestId, derivedId, fail, has, isProjectFolder, optionalId, optionalText, pageOf, previewText, recordId, requiredText, tagsOf, type Input } from "./values";

type Action = (c: Caller, input: Input) => Promise<unknown>;
const TASKS_UNAVAILABLE = "Tasks are unavailable in this app";
const DATE = /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;
const BLOCK_ID_CONTROL = /[\u0000-\u001f\u007f]/;

function statusOf(value: unknown): { status: TaskStatus; archived: boolean } {
  const reading = parseTaskStatus(value);
  if (!reading.ok) fail(reading.error);
  return reading as { status: TaskStatus; archived: boolean };
}

const ownFolderOrNone = (c: Caller) => (isProjectFolder(c.session.cwd, c.services.home) ? c.session.cwd : undefined);

async function findTask(c: Caller, input: Input): Promise<TaskRecord> {
  if (!c.services.task) fail(TASKS_UNAVAILABLE);
  const id = recordId(input);
  const task = await c.services.task!(id);
  if (!task) fail("Task was not found");
  guardProject(c, task!.projectCwd ?? null);
  return task!;
}

const tasksList: Action = async (c, input) => {
  if (!c.services.tasks) fail(TASKS_UNAVAILABLE);
  if (has(input, "status") && has(input, "statuses")) fail("Use status or statuses, not both");
  let statuses: TaskStatus[] | undefined;
  if (has(input, "status")) statuses = [statusOf(input.status).status];
  if (has(input, "statuses")) {
    if (!Array.isArray(input.statuses) || input.statuses.length > 7) fail("statuses must be an array of up to seven task statuses");
    statuses = (input.statuses as unknown[]).map((s) => statusOf(s).status);
  }
  const tags = tagsOf(input);
  if (has(input, "tagMatch") && input.tagMatch !== "all" && input.tagMatch !== "any") fail("tagMatch must be all or any");
  const orvo = orvoOfCaller(c);
  let projectCwd: string | null | undefined;
  if (has(input, "project")) projectCwd = chooseProject(c, input);
  else if (has(input, "projectCwd")) {
    if (input.projectCwd === null && orvo) fail("Orvo task access requires an assigned project");
    projectCwd = projectCwdOf(c, input);
  }
  if (has(input, "query") && (typeof input.query !== "string" || input.query.length > 1000)) fail("query must be a string under 1000 characters");
  if (has(input, "focus") && typeof input.focus !== "boolean") fail("focus must be true or false");
  if (has(input, "archived") && input.archived !== true && input.archived !== false && input.archived !== "all") fail('archived must be true, false or "all"');
  const { limit, offset } = pageOf(input);
  const all = filterTasks(await c.services.tasks!(), {
    ...(statuses ? { statuses } : {}),
    ...(tags?.length ? { tags, tagMatch: (input.tagMatch as "all" | "any") ?? "all" } : {}),
    ...(projectCwd !== undefined ? { projectCwd } : orvo ? { projectCwds: orvo.projects } : {}),
    ...(typeof input.query === "string" ? { query: input.query } : {}),
    ...(input.focus === true ? { day: localDay() } : {}),
    ...(has(input, "archived") ? { archived: input.archived as boolean | "all" } : {}),
  });
  return {
    total: all.length,
    offset,
    tasks: all.slice(offset, offset + limit).map(({ body, ...task }) => ({ ...task, preview: previewText(body) })),
  };
};

/** The fields a `tasks.write` gives, checked. */
function taskChanges(c: Caller, input: Input, existing?: TaskRecord) {
  const out: Partial<TaskUpsert> & { archivedGiven?: boolean } = {};
  if (has(input, "title")) out.title = requiredText(input, "title", 200);
  const body = bodyOf(input);
  if (body !== undefined) out.body = body;
  if (has(input, "status")) {
    const s = statusOf(input.status);
    out.status = s.status;
    if (s.archived) out.archived = true;
  }
  if (has(input, "archived")) {
    if (typeof input.archived !== "boolean") fail("archived must be true or false");
    out.archived = input.archived as boolean;
  }
  if (has(input, "focusDate")) {
    if (input.focusDate !== null && (typeof input.focusDate !== "string" || !DATE.test(input.focusDate))) fail("focusDate must be YYYY-MM-DD or null");
    out.focusDate = input.focusDate as string | null;
  }
  const tags = tagsOf(input);
  if (tags) out.tags = tags;
  if (has(input, "subtasks")) {
    const reading = subtasksFromInput(input.subtasks, existing?.subtasks ?? []);
    if (!reading.ok) fail(reading.error);
    out.subtasks = (reading as { subtasks: TaskUpsert["subtasks"] }).subtasks;
  }
  if (has(input, "project")) out.projectCwd = chooseProject(c, input);
  else if (has(input, "projectCwd")) out.projectCwd = projectCwdOf(c, input) ?? null;
  if (has(input, "sourceSessionId")) out.sourceSessionId = input.sourceSessionId === null ? null : recordId(input, "sourceSessionId");
  if (has(input, "sourceBlockId")) {
    const v = input.sourceBlockId;
    if (v !== null && (typeof v !== "string" || !v.trim() || v.length > 512 || new TextEncoder().encode(v).length > 512 || BLOCK_ID_CONTROL.test(v))) fail("Invalid sourceBlockId");
    out.sourceBlockId = v === null ? null : (v as string).trim();
  }
  return out;
}

const tasksWrite: Action = async (c, input) => {
  const s = c.services;
  if (!s.task || !s.saveTask || !s.updateTask) fail(TASKS_UNAVAILABLE);
  const existing = has(input, "id") ? await findTask(c, input) : undefined;
  const changes = taskChanges(c, input, existing);
  const today = localDay();
  if (existing) {
    const keys = Object.keys(input).filter((k) => k !== "id");
    if (!keys.length) fail("Supply fields to update a task");
    return s.updateTask!(existing.id, { ...changes, ...(changes.focusDate !== undefined ? { today } : {}) });
  }
  if (changes.title === undefined && !changes.body) fail("Supply title or body to create a task");
  checkRequestId(c.requestId);
  const id = derivedId(c.session.id, c.requestId);
  const projectCwd = has(input, "project") || has(input, "projectCwd") ? (changes.projectCwd ?? null) : orvoOfCaller(c) ? defaultProjectCwd(c) : (ownFolderOrNone(c) ?? null);
  if (projectCwd) guardProject(c, projectCwd);
  const task: TaskUpsert = {
    id,
    title: changes.title ?? (deriveNoteTitle(changes.body ?? "") || "Untitled"),
    body: changes.body ?? "",
    status: changes.status ?? "todo",
    tags: changes.tags ?? [],
    projectCwd,
    sourceSessionId: has(input, "sourceSessionId") ? (changes.sourceSessionId ?? null) : c.session.id,
    sourceBlockId: changes.sourceBlockId ?? null,
    focusDate: changes.focusDate ?? null,
    focusDays: [],
    archived: changes.archived ?? false,
    sortOrder: null,
    subtasks: changes.subtasks ?? [],
    ...(changes.focusDate ? { today } : {}),
  };
  const stored = await s.task!(id);
  if (stored) {
    const same =
      stored.title === task.title &&
      stored.body === task.body &&
      stored.status === task.status &&
      JSON.stringify(stored.tags) === JSON.stringify(task.tags) &&
      (stored.projectCwd ?? null) === task.projectCwd &&
      (stored.sourceSessionId ?? null) === task.sourceSessionId &&
      (stored.sourceBlockId ?? null) === task.sourceBlockId &&
      (stored.focusDate ?? null) === task.focusDate &&
      JSON.stringify(stored.subtasks.map((x) => [x.title, x.status])) === JSON.stringify(task.subtasks.map((x) => [x.title, x.status])) &&
      (stored.archivedAt !== undefined) === task.archived;
    if (!same) fail("Request ID was already used for another task");
    return stored;
  }
  return s.saveTask!(task);
};

// ---- notes ------------------------------------------------------------------------------

const notesWrite: Action = async (c, input) => {
  const s = c.services;
  if (!s.note || !s.saveNote) fail("Notes are unavailable in this app");
  const id = optionalId(input, "id", "Invalid note ID", 256);
  const title = optionalText(input, "title", 200);
  const body = bodyOf(input);
  const tags = tagsOf(input);
  if (id !== undefined) {
    if (title === undefined && body === undefined && tags === undefined) fail("Supply title, body or tags to update a note");
    const stored = await s.note!(id);
    if (!stored) fail("Note was not found");
    return s.saveNote!({ id, title: title ?? stored!.title, body: body ?? stored!.body, tags: tags ?? stored!.tags });
  }
  if (body === undefined) fail("body is required to create a note");
  checkRequestId(c.requestId);
  const newId = derivedId(c.session.id, c.requestId);
  const noteTitle = title ?? deriveNoteTitle(body!);
  const stored = await s.note!(newId);
  if (stored) {
    if (stored.title !== noteTitle || stored.body !== body || JSON.stringify(stored.tags) !== JSON.stringify(tags ?? [])) fail("Request ID was already used for another note");
    return stored;
  }
  const folder = ownFolderOrNone(c);
  return s.saveNote!({ id: newId, title: noteTitle, body: body!, tags: tags ?? [], sourceSessionId: c.session.id, ...(folder ? { sourceCwd: folder } : {}) });
};

// ---- artifacts --------------------------------------------------------------------------

const KIND_MESSAGE = 'Unsupported artifact kind; use "document" or "html"';
const kindOf = (v: unknown, fallback?: string) => {
  const kind = v ?? fallback;
  if (kind !== "document" && kind !== "html") fail(KIND_MESSAGE);
  return kind as "document" | "html";
};

function artifactCaller(c: Caller) {
  if (!c.services.isOrvo(c.session.id) && !c.services.isHabitRun(c.session.id)) fail("Only a Orvo can create or read artifacts");
  const s = c.services;
  if (!s.artifacts || !s.artifact || !s.saveArtifact || !s.postArtifact) fail("Artifacts are unavailable");
  return s as Required<Pick<typeof s, "artifacts" | "artifact" | "saveArtifact" | "postArtifact">>;
}

const artifactsWrite: Action = async (c, input) => {
  const s = artifactCaller(c);
  const kind = kindOf(input.kind, "document");
  const id = optionalId(input, "id", "Invalid artifact ID", 256);
  const title = optionalText(input, "title", 200);
  const body = bodyOf(input);
  const summary = optionalText(input, "summary", 280);
  let saved;
  if (id !== undefined) {
    if (title === undefined && body === undefined) fail("Supply title or body to update an artifact");
    const stored = await s.artifact(id);
    if (!stored) fail("Artifact was not found");
    if (has(input, "kind") && stored!.kind !== kind) fail("An artifact's kind cannot be changed");
    saved = await s.saveArtifact({ id, kind: stored!.kind, title: title ?? stored!.title, body: body ?? stored!.body });
  } else {
    if (body === undefined) fail("body is required to create an artifact");
    checkRequestId(c.requestId);
    const newId = derivedId(c.session.id, c.requestId, "artifact");
    const artifactTitle = title ?? deriveNoteTitle(body!);
    const stored = await s.artifact(newId);
    if (stored && (stored.kind !== kind || stored.title !== artifactTitle || stored.body !== body)) fail("Request ID was already used for another artifact");
    const folder = ownFolderOrNone(c);
    saved = stored ?? (await s.saveArtifact({ id: newId, kind, title: artifactTitle, body: body!, sourceSessionId: c.session.id, sourceCwd: folder ?? null }));
  }
  const card = { id: saved.id, kind: saved.kind, title: saved.title, ...(summary ? { summary } : {}) };
  await s.postArtifact(c.session.id, card);
  return { ...card, saved: true, attached: true };
};

// ---- ClickUp, activity and the Whiteboard ---------------------------------------------

const clickup = (action: string): Action => async (c, input) => {
  const service = c.services.clickup ?? fail("ClickUp is unavailable in this app");
  const linked = service.linkedProject();
  if (linked) {
    const orvo = orvoOfCaller(c);
    const works = orvo ? orvo.projects.some((p) => pathKey(p) === pathKey(linked)) : pathKey(c.session.cwd) === pathKey(linked);
    if (!works) fail(`ClickUp is linked to ${linked.replace(/\/+$/, "").split("/").pop() || linked}.`);
  }
  return service.run(action, input);
};

const SHEET_ID = /^[A-Za-z0-9_-]{1,64}$/;

const whiteboardDraw: Action = async (c, input) => {
  const board = c.services.whiteboard ?? fail("The Whiteboard is unavailable in this app");
  if (has(input, "name") && typeof input.name !== "string") fail("name must be a string.");
  if (has(input, "sheetId") && (typeof input.sheetId !== "string" || !SHEET_ID.test(input.sheetId))) fail("sheetId must be the id a previous whiteboard.draw returned.");
  const ops = normalizeDrawOps(input.ops);
  const own = c.services.whiteboardSheetOf(c.session.id);
  if (own && has(input, "sheetId") && input.sheetId !== own) fail("This Whiteboard chat draws on its own sheet only. Leave out sheetId.");
  const sheetId = own ?? (input.sheetId as string | undefined);
  const name = typeof input.name === "string" ? input.name.replace(/\s+/g, " ").trim().slice(0, 80) : undefined;
  return board.draw({ ops, ...(sheetId ? { sheetId } : name ? { name } : {}) });
};

const whiteboardRead: Action = async (c, input) => {
  const board = c.services.whiteboard ?? fail("The Whiteboard is unavailable in this app");
  if (has(input, "sheetId") && (typeof input.sheetId !== "string" || !SHEET_ID.test(input.sheetId))) fail("sheetId must be a sheet id from whiteboard.read or whiteboard.draw.");
  const own = c.services.whiteboardSheetOf(c.session.id);
  if (own && has(input, "sheetId") && input.sheetId !== own) fail("This Whiteboard chat reads its own sheet only. Leave out sheetId.");
  const sheetId = own ?? (input.sheetId as string | undefined);
  return board.read(sheetId ? { sheetId } : {});
};

export const recordActions: Record<string, Action> = {
  "tasks.list": tasksList,
  async "tasks.read"(c, input) {
    return findTask(c, input);
  },
  "tasks.write": tasksWrite,
  async "tasks.delete"(c, input) {
    const task = await findTask(c, input);
    if (!c.services.deleteTask) fail(TASKS_UNAVAILABLE);
    await c.services.deleteTask!(task.id);
    return { id: task.id, deleted: true };
  },
  async "notes.list"(c, input) {
    const { limit, offset } = pageOf(input);
    const all = c.services.notes ? await c.services.notes() : fail("Notes are unavailable in this app");
    return {
      total: all.length,
      offset,
      notes: all.slice(offset, offset + limit).map((n) => ({ id: n.id, title: n.title, preview: previewText(n.body), tags: n.tags, sourceCwd: n.sourceCwd })),
    };
  },
  async "notes.read"(c, input) {
    const id = requiredText(input, "id", 256);
    const note = c.services.note ? await c.services.note(id) : fail("Notes are unavailable in this app");
    return note ?? fail("Note was not found");
  },
  "notes.write": notesWrite,
  async "artifacts.list"(c, input) {
    const s = artifactCaller(c);
    const { limit, offset } = pageOf(input);
    const kind = has(input, "kind") ? kindOf(input.kind) : undefined;
    const all = (await s.artifacts()).filter((a) => !kind || a.kind === kind);
    return { total: all.length, offset, artifacts: all.slice(offset, offset + limit).map((a) => ({ id: a.id, kind: a.kind, title: a.title, updatedAt: a.updatedAt })) };
  },
  async "artifacts.read"(c, input) {
    const s = artifactCaller(c);
    return (await s.artifact(requiredText(input, "id", 256))) ?? fail("Artifact was not found");
  },
  "artifacts.write": artifactsWrite,
  "clickup.lists": clickup("clickup.lists"),
  "clickup.tasks": clickup("clickup.tasks"),
  "clickup.create": clickup("clickup.create"),
  "clickup.update": clickup("clickup.update"),
  async "activity.read"(c, input) {
    const activity = c.services.activity ?? fail("Activity is unavailable in this app");
    return activity.read(input, activity.tzOffsetMin);
  },
  "whiteboard.draw": whiteboardDraw,
  "whiteboard.read": whiteboardRead,
  async "chat.card"(c, input) {
    const orvoOrRun = isOrvoChat(c) || c.services.isHabitRun(c.session.id);
    if (!c.services.postCard || !orvoOrRun) fail("Only a Orvo can put cards in its chat");
    await c.services.postCard!(c.session.id, input);
    return { posted: input.type, note: isOrvoChat(c) ? "It shows in the chat where you are in your reply." : "It goes out with your report, after its text; if you stay quiet, it is dropped." };
  },
};
