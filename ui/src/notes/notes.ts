// The notes client: saving a note through the store, and the rules a new
// note's title and tags follow. Every save through it drops the cached list
// and tells the window that notes changed.

import { call } from "../lib/bridgeCall";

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
export const NOTE_TITLE_MAX = 200;
const TAG_COUNT_MAX = 20;
const TAG_LENGTH_MAX = 48;

let cache: NoteRecord[] | null = null;

/** The cached list of notes, when one was loaded. */
export const cachedNotes = (): NoteRecord[] | null => cache;

/** Every saved note, read from the store (the list is cached for `cachedNotes`). */
export async function listNotes(): Promise<NoteRecord[]> {
  const list = await call<unknown>("notes_list");
  cache = Array.isArray(list) ? (list as NoteRecord[]) : [];
  return cache;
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

/** Stores a note and returns it as stored. */
export async function saveNote(note: NoteUpsert): Promise<NoteRecord> {
  const saved = (await call("notes_upsert", { note: { ...note } })) as NoteRecord;
  cache = null;
  if (typeof window !== "undefined") window.dispatchEvent(new CustomEvent(NOTES_CHANGED_EVENT));
  return saved;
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
