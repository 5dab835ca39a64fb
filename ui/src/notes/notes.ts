// The notes client: saving a note through the store, and the rules a new
// note's title and tags follow. Every save through it drops the cached list
// and tells the window that notes changed.

import { call } from "../lib/bridgeCall";
import { KeyedTaskChains } from "../lib/taskChains";

export interface NoteRecord {
  id: string;
  slug: string;
  title: string;
  body: string;
  tags: string[];
  sourceSessionId?: string;
  sourceCwd?: string;
  slugPending: boolean;
  createdAt: number;
  updatedAt: number;
}

export interface NoteUpsert {
  id: string;
  title: string;
  body: string;
  tags?: string[];
  sourceSessionId?: string;
  sourceCwd?: string;
  finalizeSlug?: boolean;
}

export const NOTES_CHANGED_EVENT = "orvex:notes-changed";
/** Sent by the core when a phone changed notes. */
export const NOTES_CHANGED_BROADCAST = "orvex://notes-changed";
/** Asks the chat to attach a note; the detail is an `AddNoteToChat`. */
export const ADD_NOTE_TO_CHAT_EVENT = "orvex:add-note-to-chat";

export interface AddNoteToChat {
  id: string;
  slug: string;
  title: string;
  body: string;
  sourceCwd?: string;
}

/** Asks the chat to attach the note, unless its body is blank. */
export function addNoteToChat(note: Pick<NoteRecord, "id" | "slug" | "title" | "body" | "sourceCwd">): void {
  const body = note.body.replace(/\r\n?/g, "\n").trim();
  if (!body) return;
  const detail: AddNoteToChat = { id: note.id, slug: note.slug, title: note.title, body, ...(note.sourceCwd ? { sourceCwd: note.sourceCwd } : {}) };
  window.dispatchEvent(new CustomEvent(ADD_NOTE_TO_CHAT_EVENT, { detail }));
}
export const NOTE_TITLE_MAX = 200;
const TAG_COUNT_MAX = 20;
const TAG_LENGTH_MAX = 48;

let cache: NoteRecord[] | null = null;

/** The cached list of notes, when one was loaded. */
export const cachedNotes = (): NoteRecord[] | null => cache;

// Counts the changes this page knows of; a read begun before the latest one is stale.
let changes = 0;
let loading: { load: Promise<NoteRecord[]>; changes: number } | null = null;

/** Notes changed outside this page (another window, the phone): the cache and any read in flight are stale. */
export function notesChangedElsewhere(): void {
  changes++;
  cache = null;
}

/**
 * The saved notes. Without `force` the cached list, or the load in flight;
 * with it a fresh read, shared with a read in flight only when no change
 * came after that read began. A failed read gives the cached list, or an
 * empty one; a stale read never fills the cache.
 */
export function listNotes(force = false): Promise<NoteRecord[]> {
  if (!force && cache) return Promise.resolve(cache);
  if (loading && loading.changes === changes) return loading.load;
  const began = changes;
  const fresh = () => began === changes;
  const load = call<unknown>("notes_list").then(
    (list) => {
      const read = Array.isArray(list) ? (list as NoteRecord[]) : [];
      if (fresh()) cache = read;
      return read;
    },
    () => (fresh() ? (cache ??= []) : (cache ?? [])),
  );
  const entry = { load, changes: began };
  loading = entry;
  void load.then(() => {
    if (loading === entry) loading = null;
  });
  return load;
}

/** One saved note by id, or null when there is none. */
export async function getNote(id: string): Promise<NoteRecord | null> {
  const note = await call<NoteRecord | null>("notes_get", { id });
  return note ?? null;
}

/** Image markup removed, links replaced by their text, "*", "_" and backticks removed, trimmed. */
export function stripMarkdownInline(text: string): string {
  return text
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_`]/g, "")
    .trim();
}

/** A note's title from its body: the first heading, else the first line of prose outside code, else "Untitled". */
export function deriveNoteTitle(body: string): string {
  const lines = body.split(/\r\n|\r|\n/);
  const clean = (s: string) => stripMarkdownInline(s).slice(0, NOTE_TITLE_MAX);
  for (const line of lines) {
    const heading = /^ {0,3}#{1,6}\s+(.*)$/.exec(line);
    if (heading && clean(heading[1])) return clean(heading[1]);
  }
  let fenced = false;
  for (const line of lines) {
    if (/^\s*```/.test(line)) {
      fenced = !fenced;
      continue;
    }
    if (fenced || !line.trim() || line.trim() === "---") continue;
    const title = clean(line);
    if (title) return title;
  }
  return "Untitled";
}

/** Tags trimmed, without leading "#", blanks as "-", lower case, at most 48 characters and 20 tags, no repeats. */
export function normalizeNoteTags(tags: readonly unknown[]): string[] {
  const out: string[] = [];
  for (const raw of tags) {
    if (typeof raw !== "string") continue;
    const tag = raw.trim().replace(/^#+/, "").replace(/\s+/g, "-").toLowerCase().slice(0, TAG_LENGTH_MAX).replace(/-+$/, "");
    if (!tag || out.includes(tag)) continue;
    out.push(tag);
    if (out.length === TAG_COUNT_MAX) break;
  }
  return out;
}

/** Stores a note and returns it as stored; `announce` tells the window's other views that notes changed. */
export async function saveNote(note: NoteUpsert, announce = true): Promise<NoteRecord> {
  const saved = (await call("notes_upsert", { note: { ...note } })) as NoteRecord;
  changes++;
  cache = null;
  if (announce && typeof window !== "undefined") window.dispatchEvent(new CustomEvent(NOTES_CHANGED_EVENT));
  return saved;
}

/** What the store answers an edit of a note deleted since it opened: the edit is dropped, the note stays deleted. */
export const NOTE_DELETED_ERROR = "This note was deleted";

/** Whether a failed save failed because its note was deleted meanwhile. */
export const isNoteDeletedError = (e: unknown): boolean => (e instanceof Error ? e.message : String(e)) === NOTE_DELETED_ERROR;

/** Deletes a note. */
export async function deleteNote(id: string, announce = true): Promise<void> {
  await call("notes_delete", { id });
  changes++;
  cache = null;
  if (announce && typeof window !== "undefined") window.dispatchEvent(new CustomEvent(NOTES_CHANGED_EVENT));
}

const noteChains = new KeyedTaskChains();

/** Runs a save or delete of a note after every earlier one of the same note has settled. */
export const queueNoteWork = <T>(id: string, work: () => Promise<T>): Promise<T> => noteChains.run(id, work);

/** The preview line of a body: its prose lines outside code, without headings and bullets, up to 120 characters. */
export function noteExcerpt(body: string, title: string): string {
  let fenced = false;
  let out = "";
  for (const line of body.split(/\r\n|\r|\n/)) {
    if (/^\s*```/.test(line)) {
      fenced = !fenced;
      continue;
    }
    const trimmed = line.trim();
    if (fenced || !trimmed || trimmed === "---" || /^ {0,3}#{1,6}(\s|$)/.test(line)) continue;
    const text = stripMarkdownInline(trimmed.replace(/^[-*+]\s+/, ""));
    if (!text || text === title) continue;
    out = out ? `${out} ${text}` : text;
    if (out.length >= 120) break;
  }
  return out.length > 120 ? `${out.slice(0, 119)}…` : out;
}

/** Whether a note shows in a project's scope: personal notes and notes outside projects show everywhere. */
export function noteInScope(note: Pick<NoteRecord, "sourceCwd">, scope: string | null, isProject: (folder: string) => boolean, same: (a: string, b: string) => boolean): boolean {
  if (!scope || !note.sourceCwd || !isProject(note.sourceCwd)) return true;
  return same(note.sourceCwd, scope);
}

/** The filter text matches the title, body, slug, a tag (without a leading "#") or the project's name. */
export function noteMatches(note: NoteRecord, filter: string, projectLabel: string): boolean {
  const q = filter.trim().toLowerCase();
  if (!q) return true;
  const tagQuery = q.replace(/^#+/, "");
  return [note.title, note.body, note.slug, projectLabel].some((s) => s.toLowerCase().includes(q)) || note.tags.some((t) => t.toLowerCase().includes(tagQuery));
}

export interface NewNote {
  title?: string;
  body: string;
  tags?: readonly string[];
  sourceSessionId?: string;
  sourceCwd?: string;
}

/** Creates a note: line breaks made "\n", a new id, the given title or one derived from the body. */
export function createNote({ title, body, tags = [], sourceSessionId, sourceCwd }: NewNote): Promise<NoteRecord> {
  const text = body.replace(/\r\n?/g, "\n");
  const note: NoteUpsert = {
    id: crypto.randomUUID(),
    title: (title ?? deriveNoteTitle(text)).slice(0, NOTE_TITLE_MAX),
    body: text,
    tags: normalizeNoteTags(tags),
  };
  if (sourceSessionId) note.sourceSessionId = sourceSessionId;
  if (sourceCwd) note.sourceCwd = sourceCwd;
  return saveNote(note);
}
