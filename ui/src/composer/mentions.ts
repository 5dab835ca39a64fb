// "@" mentions in the composer: the candidates the mention picker lists for
// a query (labelled as the mentions feature labels them), and the sources the
// picker reads: the project file cache of the files feature, and the notes
// when the notes feature plugs them in with `setMentionSources`.

import { cached, load, matchPath, matchTokens, recentFiles, subscribe, isSearchableFolder, type FuzzyMatch, type ProjectFileEntry } from "../files";
import { LABEL_LIMIT, mentionIndexFor, mentionLabelOf, mentionSuggestions, SUGGESTION_LIMIT, withFolders } from "../mentions";

export interface MentionFile {
  name: string;
  path: string;
  relative: string;
  isDir: boolean;
}

export interface MentionNote {
  id: string;
  title: string;
  path: string;
  updatedAt: number;
}

export interface MentionCandidate extends MentionFile {
  kind: "file" | "note";
  label: string;
  score?: number;
  positions?: number[];
}

export interface MentionSources {
  /** The project's files and folders; null while the folder's list is first loaded. */
  files(cwd: string): readonly MentionFile[] | null;
  /** Paths the file list reports as recent for this folder. */
  recent?(cwd: string): readonly string[];
  notes?(): readonly MentionNote[];
  notesEnabled?(): boolean;
  subscribe?(listener: () => void): () => void;
}

const NO_FILES: readonly MentionFile[] = [];
const asMention = new WeakMap<readonly ProjectFileEntry[], readonly MentionFile[]>();

/** The project file cache as the picker reads it: null while a folder's list is first loaded. */
const PROJECT_FILES: MentionSources = {
  files(cwd) {
    if (!isSearchableFolder(cwd)) return NO_FILES;
    const list = cached(cwd);
    if (!list) {
      void load(cwd).catch(() => undefined);
      return null;
    }
    let mapped = asMention.get(list);
    if (!mapped) {
      mapped = list.map((f) => ({ name: f.name, path: f.path, relative: f.relative, isDir: false }));
      asMention.set(list, mapped);
    }
    return mapped;
  },
  recent: (cwd) => recentFiles(cwd),
  subscribe: (listener) => subscribe(() => listener()),
};
let sources: MentionSources = PROJECT_FILES;

/** Replaces the picker's sources (the notes feature adds its notes to the project files). */
export function setMentionSources(next: MentionSources | null): void {
  sources = next ?? PROJECT_FILES;
}
export const projectMentionSources = (): MentionSources => PROJECT_FILES;
export const mentionSources = (): MentionSources => sources;

export const MENTION_FILE_LIMIT = SUGGESTION_LIMIT;
export const MENTION_NOTE_LIMIT = 8;

function noteCandidate(n: MentionNote, match?: FuzzyMatch): MentionCandidate {
  return { kind: "note", name: n.title || "Untitled", path: n.path, relative: n.path, isDir: false, label: n.path, ...(match ? { score: match.score, positions: match.positions } : {}) };
}

/** What the mention picker lists for a query. */
export function mentionCandidates(
  files: readonly MentionFile[],
  query: string,
  options: { recent?: readonly string[]; notes?: readonly MentionNote[] } = {},
): MentionCandidate[] {
  const index = mentionIndexFor(files);
  const asCandidate = (f: MentionFile, match?: FuzzyMatch): MentionCandidate => ({
    ...f,
    kind: "file",
    label: mentionLabelOf(f, index),
    ...(match ? { score: match.score, positions: match.positions } : {}),
  });
  const notes = options.notes ?? [];
  const q = query.replace(/\/+$/, "");
  if (query.length > LABEL_LIMIT) return [];
  if (!q) {
    const recentNotes = [...notes].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, MENTION_NOTE_LIMIT).map((n) => noteCandidate(n));
    return [...recentNotes, ...mentionSuggestions(files, "", options.recent ?? [], MENTION_FILE_LIMIT).map((f) => asCandidate(f))];
  }
  const noteHits = notes
    .map((n) => ({ n, match: matchTokens(q, n.title) ?? matchTokens(q, n.path) }))
    .filter((x): x is { n: MentionNote; match: FuzzyMatch } => !!x.match)
    .sort((a, b) => b.match.score - a.match.score)
    .map(({ n, match }) => noteCandidate(n, match));
  const notePaths = new Set(noteHits.map((n) => n.path));
  const fileHits = withFolders(files)
    .filter((f) => !notePaths.has(f.path))
    .map((f) => ({ f, match: matchPath(q, f.relative, f.name) }))
    .filter((x): x is { f: MentionFile; match: FuzzyMatch } => !!x.match)
    .sort((a, b) => b.match.score - a.match.score)
    .slice(0, MENTION_FILE_LIMIT)
    .map(({ f, match }) => asCandidate(f, match));
  return [...noteHits, ...fileHits];
}

/** The picker's empty-state text and list label. */
export function mentionTexts(notes: boolean, query: string): { empty: string; label: string } {
  const what = notes ? "files or notes" : "files or folders";
  return { empty: query ? `No matching ${what}` : `No ${what} found`, label: notes ? "Files and notes" : "Files and folders" };
}
