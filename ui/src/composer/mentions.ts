// "@" mentions: the label each project file gets (unique in the project),
// the candidates the mention picker lists for a query, and the sources the
// picker reads: the project file cache of the files feature, and the notes
// when the notes feature plugs them in with `setMentionSources`.

import { cached, load, matchPath, matchTokens, recentFiles, subscribe, isSearchableFolder, type FuzzyMatch, type ProjectFileEntry } from "../files";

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
  /** Relative paths the file list reports as recent for this folder. */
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
  recent(cwd) {
    const list = cached(cwd) ?? [];
    const byPath = new Map(list.map((f) => [f.path, f.relative]));
    return recentFiles(cwd)
      .map((p) => byPath.get(p))
      .filter((r): r is string => !!r);
  },
  subscribe: (listener) => subscribe(() => listener()),
};
let sources: MentionSources = PROJECT_FILES;

/** Replaces the picker's sources (the notes feature adds its notes to the project files). */
export function setMentionSources(next: MentionSources | null): void {
  sources = next ?? PROJECT_FILES;
}
export const projectMentionSources = (): MentionSources => PROJECT_FILES;
export const mentionSources = (): MentionSources => sources;

export const MENTION_FILE_LIMIT = 30;
export const MENTION_NOTE_LIMIT = 8;
const LABEL_MAX = 120;
const RELATIVE_MAX = 480;

// eslint-disable-next-line no-control-regex
const BAD_LABEL_CHAR = /[\s@\\\p{Cc}\p{Z}]/u;

export function isValidLabel(label: string): boolean {
  return label.length >= 1 && label.length <= LABEL_MAX && !BAD_LABEL_CHAR.test(label);
}

function relativeQualifies(relative: string): boolean {
  if (!relative || relative.length > RELATIVE_MAX || relative.startsWith("/") || /^[A-Za-z]:/.test(relative) || relative.includes("://")) return false;
  return relative.split("/").every((seg) => seg !== "" && seg !== "." && seg !== "..");
}

/** One label per entry, unique among them: the bare name when it is unique, else the relative path (spaces as "-"), with "~n" on a clash. */
export function mentionLabels(entries: readonly MentionFile[]): Map<string, string> {
  const nameCount = new Map<string, number>();
  for (const e of entries) if (!e.isDir) nameCount.set(e.name, (nameCount.get(e.name) ?? 0) + 1);
  const taken = new Set<string>();
  const out = new Map<string, string>();
  const claim = (key: string, label: string) => {
    taken.add(label);
    out.set(key, label);
  };
  for (const e of entries) {
    if (!e.isDir && nameCount.get(e.name) === 1 && isValidLabel(e.name) && !taken.has(e.name)) claim(e.path, e.name);
  }
  for (const e of entries) {
    if (out.has(e.path)) continue;
    const base = relativeQualifies(e.relative) && isValidLabel(e.relative) ? e.relative : e.relative.replace(/\s+/g, "-");
    if (!isValidLabel(base)) continue;
    let label = base;
    for (let n = 2; taken.has(label) && n <= 999; n++) label = `${base}~${n}`;
    if (!taken.has(label)) claim(e.path, label);
  }
  return out;
}

const labelCache: { files: readonly MentionFile[]; labels: Map<string, string> }[] = [];

function cachedLabels(files: readonly MentionFile[]): Map<string, string> {
  const hit = labelCache.find((c) => c.files === files);
  if (hit) return hit.labels;
  const labels = mentionLabels(files);
  labelCache.unshift({ files, labels });
  labelCache.length = Math.min(labelCache.length, 4);
  return labels;
}

const depth = (relative: string) => relative.split("/").length - 1;

function noteCandidate(n: MentionNote, match?: FuzzyMatch): MentionCandidate {
  return { kind: "note", name: n.title || "Untitled", path: n.path, relative: n.path, isDir: false, label: n.path, ...(match ? { score: match.score, positions: match.positions } : {}) };
}

/** What the mention picker lists for a query. */
export function mentionCandidates(
  files: readonly MentionFile[],
  query: string,
  options: { recent?: readonly string[]; notes?: readonly MentionNote[] } = {},
): MentionCandidate[] {
  const labels = cachedLabels(files);
  const asCandidate = (f: MentionFile, match?: FuzzyMatch): MentionCandidate => ({
    ...f,
    kind: "file",
    label: labels.get(f.path) ?? f.relative,
    ...(match ? { score: match.score, positions: match.positions } : {}),
  });
  const notes = options.notes ?? [];
  const q = query.replace(/\/+$/, "");
  if (!q) {
    const recentNotes = [...notes].sort((a, b) => b.updatedAt - a.updatedAt).slice(0, MENTION_NOTE_LIMIT).map((n) => noteCandidate(n));
    const recent = new Set(options.recent ?? []);
    const recentFiles = (options.recent ?? []).map((r) => files.find((f) => f.relative === r)).filter((f): f is MentionFile => !!f);
    const rest = files
      .filter((f) => !recent.has(f.relative))
      .sort((a, b) => depth(a.relative) - depth(b.relative) || Number(b.isDir) - Number(a.isDir) || a.relative.localeCompare(b.relative));
    return [...recentNotes, ...[...recentFiles, ...rest].slice(0, MENTION_FILE_LIMIT).map((f) => asCandidate(f))];
  }
  const noteHits = notes
    .map((n) => ({ n, match: matchTokens(q, n.title) ?? matchTokens(q, n.path) }))
    .filter((x): x is { n: MentionNote; match: FuzzyMatch } => !!x.match)
    .sort((a, b) => b.match.score - a.match.score)
    .map(({ n, match }) => noteCandidate(n, match));
  const notePaths = new Set(noteHits.map((n) => n.path));
  const fileHits = files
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
