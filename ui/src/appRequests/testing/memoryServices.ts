// An in-memory window for app-action tests: sessions, tasks, notes,
// artifacts, an orvo's files and habits, with the hash guard of the real
// file layer (a stale hash is a conflict).

import { CONFLICT_MESSAGE, type Habit } from "../../orvos";
import { newSession, type Session } from "../../workspace";
import type { TaskRecord, TaskUpsert } from "../../tasks";
import type { NoteRecord } from "../../notes";
import type { ArtifactRecord } from "../../artifacts";
import { turnExcerpts } from "../excerpts";
import type { AppServices, LaunchOptions, OrvoOfCaller } from "../services";

const hashOf = (text: string | null) => `h${text === null ? "" : [...text].reduce((h, c) => (h * 31 + c.charCodeAt(0)) >>> 0, 7)}`;

export interface MemoryWindow {
  services: AppServices;
  sessions: Map<string, Session>;
  files: Map<string, string>;
  tasks: Map<string, TaskRecord>;
  notes: Map<string, NoteRecord>;
  habits: Habit[];
  launches: { launch: LaunchOptions; id: string; placement?: unknown; monitor?: string }[];
  sent: { id: string; text: string; requestId: string }[];
  calls: string[];
}

export function memoryWindow(options: { orvo?: OrvoOfCaller & { sessionId: string }; habitRun?: string; fullAccessAnswer?: boolean } = {}): MemoryWindow {
  const w: MemoryWindow = { services: null as never, sessions: new Map(), files: new Map(), tasks: new Map(), notes: new Map(), habits: [], launches: [], sent: [], calls: [] };
  const artifacts = new Map<string, ArtifactRecord>();
  const orvo = options.orvo;
  const isOrvo = (id: string) => !!orvo && id === orvo.sessionId;
  const isHabitRun = (id: string) => id === options.habitRun;
  w.services = {
    async start(launch, id, placement, monitor) {
      w.calls.push("start");
      w.launches.push({ launch, id, placement, monitor });
      const s = { ...newSession({ id, cwd: launch.cwd, harness: launch.harness }), blocks: [{ id: "u", role: "user", text: launch.prompt, appRequestId: id }] };
      w.sessions.set(id, s as Session);
    },
    async send(id, text, requestId) {
      w.calls.push("send");
      w.sent.push({ id, text, requestId });
      return { alreadySubmitted: false };
    },
    async draft() {
      return { alreadySaved: false, draft: true };
    },
    async stop(id) {
      w.calls.push(`stop ${id}`);
    },
    async remove(id, mode) {
      w.calls.push(`${mode} ${id}`);
    },
    async sessions(project) {
      return [...w.sessions.values()].filter((s) => s.cwd === project).map((s) => ({ id: s.id, title: s.title, harness: s.harness, model: s.model ?? "", busy: !!s.busy, hasDraft: false, archived: false }));
    },
    async session(id) {
      return w.sessions.get(id) ?? null;
    },
    async readConversation(session, opts) {
      return turnExcerpts(session, opts);
    },
    isOrvo,
    isHabitRun,
    isActivityAsk: (id) => id === "ask",
    whiteboardSheetOf: (id) => (id === "sheet-chat" ? "sheet1" : undefined),
    orvoOf: (id) => (orvo && (isOrvo(id) || isHabitRun(id)) ? orvo : undefined),
    allowFullAccess: async () => {
      w.calls.push("asked full access");
      return options.fullAccessAnswer ?? false;
    },
    async tasks() {
      return [...w.tasks.values()];
    },
    async task(id) {
      return w.tasks.get(id) ?? null;
    },
    async saveTask(t: TaskUpsert) {
      w.calls.push("saveTask");
      const rec: TaskRecord = {
        id: t.id, title: t.title, body: t.body, status: t.status, tags: t.tags, createdAt: 1, updatedAt: 1, focusDays: [], subtasks: t.subtasks,
        ...(t.projectCwd ? { projectCwd: t.projectCwd } : {}), ...(t.sourceSessionId ? { sourceSessionId: t.sourceSessionId } : {}),
        ...(t.focusDate ? { focusDate: t.focusDate } : {}), ...(t.archived ? { archivedAt: 1 } : {}),
      };
      w.tasks.set(t.id, rec);
      return rec;
    },
    async updateTask(id, patch) {
      const rec = { ...w.tasks.get(id)!, ...(patch as object) } as TaskRecord;
      w.tasks.set(id, rec);
      return rec;
    },
    async deleteTask(id) {
      w.tasks.delete(id);
    },
    async notes() {
      return [...w.notes.values()];
    },
    async note(id) {
      return w.notes.get(id) ?? null;
    },
    async saveNote(n) {
      w.calls.push("saveNote");
      const rec: NoteRecord = { id: n.id, slug: n.id, title: n.title, body: n.body, tags: n.tags ?? [], slugPending: false, createdAt: 1, updatedAt: 1, ...(n.sourceSessionId ? { sourceSessionId: n.sourceSessionId } : {}) };
      w.notes.set(n.id, rec);
      return rec;
    },
    async artifacts() {
      return [...artifacts.values()];
    },
    async artifact(id) {
      return artifacts.get(id) ?? null;
    },
    async saveArtifact(a) {
      const rec = { ...a, updatedAt: 1 } as ArtifactRecord;
      artifacts.set(a.id, rec);
      return rec;
    },
    async postArtifact() {
      w.calls.push("postArtifact");
    },
    habits: {
      load: async () => w.habits,
      async update(_orvo, change) {
        const { habits, result } = change(w.habits.map((h) => ({ ...h })));
        w.habits = habits;
        return result;
      },
      running: () => undefined,
    },
    async agentFiles() {
      const topics = [...w.files.keys()].filter((k) => k.startsWith("memory/") && k !== "memory/archive.md").map((k) => k.slice(7, -3));
      return { soul: w.files.get("SOUL.md") ?? null, soulHash: hashOf(w.files.get("SOUL.md") ?? null), memory: w.files.get("MEMORY.md") ?? "", memoryHash: hashOf(w.files.get("MEMORY.md") ?? null), topics };
    },
    async readAgentFile(_orvo, path) {
      const text = w.files.get(path) ?? null;
      return { text, hash: hashOf(text) };
    },
    async writeAgentFile(_orvo, path, text, expected) {
      if (expected !== null && expected !== hashOf(w.files.get(path) ?? null)) throw new Error(CONFLICT_MESSAGE);
      w.files.set(path, text);
      return hashOf(text);
    },
  };
  return w;
}

/** A session of the window, added to it. */
export function addSession(w: MemoryWindow, fields: Partial<Session> & { id: string }): Session {
  const s = { ...newSession({ id: fields.id, cwd: fields.cwd ?? "/p/a" }), ...fields } as Session;
  w.sessions.set(s.id, s);
  return s;
}
