// File mentions in prompts: short labels for a project's files and folders
// (unique, without spaces), the mention being typed at the caret, the
// suggestions for it, mentions found in finished text and the footer that
// tells the agent which file each label means.

import { load, rank } from "../files";

export interface MentionEntry {
  /** Absolute path. */
  path: string;
  /** "/"-separated path inside the project. */
  relative: string;
  name: string;
  isDir: boolean;
}

export interface MentionIndex {
  labels: Map<string, MentionEntry>;
  labelOf: Map<string, string>;
}

export interface MentionAtCaret {
  start: number;
  end: number;
  query: string;
}

export type MentionPart = { kind: "text"; text: string } | { kind: "mention"; text: string; label: string; entry: MentionEntry };

export const LABEL_LIMIT = 120;
export const RELATIVE_LIMIT = 480;
export const SUGGESTION_LIMIT = 30;

// Control, format, line-separator and paragraph-separator characters.
const FORBIDDEN = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/u;
const WHITESPACE = /[ \n\t\r]/;

export function isValidRelative(relative: string): boolean {
  if (relative === "" || relative.length > RELATIVE_LIMIT || FORBIDDEN.test(relative)) return false;
  if (relative.startsWith("/") || relative.startsWith("\\") || relative.includes("://")) return false;
  return relative.split("/").every((s) => s !== "" && s !== "." && s !== "..");
}

export function isValidLabel(label: string): boolean {
  return label.length >= 1 && label.length <= LABEL_LIMIT && !/[\s@\\]/u.test(label) && !FORBIDDEN.test(label);
}

export const dashed = (text: string): string => text.replace(/\s+/gu, "-");

/** The listed entries plus a folder entry for every parent folder of a listed file; invalid ones dropped. */
export function withFolders(entries: readonly MentionEntry[]): MentionEntry[] {
  const out: MentionEntry[] = [];
  const seen = new Set(entries.map((e) => e.path));
  for (const e of entries) {
    out.push(e);
    if (e.isDir) continue;
    const segments = e.relative.split("/");
    for (let n = segments.length - 1; n >= 1; n -= 1) {
      const relative = segments.slice(0, n).join("/");
      if (!isValidRelative(relative)) continue;
      const rest = segments.slice(n).join("/");
      const path = stripTail(e.path, rest);
      if (path === null || seen.has(path)) continue;
      seen.add(path);
      out.push({ path, relative, name: segments[n - 1], isDir: true });
    }
  }
  return out.filter((e) => isValidRelative(e.relative) && (isValidLabel(e.relative) || isValidLabel(dashed(e.relative))));
}

/** The path without its trailing part (matched with "/" or "\" separators). */
function stripTail(path: string, tail: string): string | null {
  const unified = path.replace(/\\/g, "/");
  if (!unified.endsWith("/" + tail)) return null;
  return path.slice(0, path.length - tail.length - 1);
}

function buildIndex(entries: readonly MentionEntry[]): MentionIndex {
  const labels = new Map<string, MentionEntry>();
  const labelOf = new Map<string, string>();
  const names = new Map<string, number>();
  for (const e of entries) names.set(e.name, (names.get(e.name) ?? 0) + 1);
  const claim = (label: string, e: MentionEntry, preferred: boolean) => {
    if (labels.has(label)) return false;
    labels.set(label, e);
    if (preferred && !labelOf.has(e.path)) labelOf.set(e.path, label);
    return true;
  };
  for (const e of entries) {
    if (!e.isDir && names.get(e.name) === 1 && isValidLabel(e.name)) claim(e.name, e, true);
    if (isValidLabel(e.relative)) claim(e.relative, e, true);
  }
  for (const e of entries) {
    if (labelOf.has(e.path)) continue;
    const base = dashed(e.relative);
    if (!isValidLabel(base)) continue;
    if (claim(base, e, true)) continue;
    for (let n = 2; n <= 999; n += 1) {
      const label = `${base}~${n}`;
      if (isValidLabel(label) && claim(label, e, true)) break;
    }
  }
  return { labels, labelOf };
}

const cache = new WeakMap<readonly MentionEntry[], Map<string, MentionIndex>>();
const CACHE_VARIANTS = 4;

/** The labels over the project's entries (with folders) and the extra entries, cached per list. */
export function mentionIndexFor(entries: readonly MentionEntry[], extra: readonly MentionEntry[] = []): MentionIndex {
  const key = extra.map((e) => `${e.path}\u0000${e.relative}\u0000${e.name}`).join("\u0001");
  let variants = cache.get(entries);
  if (!variants) {
    variants = new Map();
    cache.set(entries, variants);
  }
  const hit = variants.get(key);
  if (hit) return hit;
  const index = buildIndex(withFolders([...entries, ...extra]));
  variants.set(key, index);
  if (variants.size > CACHE_VARIANTS) variants.delete(variants.keys().next().value as string);
  return index;
}

export const mentionLabelOf = (entry: MentionEntry, index: MentionIndex): string => index.labelOf.get(entry.path) ?? entry.relative;

/** Whether `at` lies on a quoted line (up to three spaces, then ">"): no mention or picker there. */
export const isQuotedLineAt = (text: string, at: number): boolean => {
  const lineStart = text.lastIndexOf("\n", at - 1) + 1;
  return /^ {0,3}>/.test(text.slice(lineStart, at + 1));
};

/** The mention being typed at the caret, if any. */
export function mentionAtCaret(text: string, caret: number): MentionAtCaret | null {
  const at = Math.max(0, Math.min(caret, text.length));
  let start = at;
  while (start > 0 && !WHITESPACE.test(text[start - 1])) start -= 1;
  return mentionStart(text, start, at);
}

function mentionStart(text: string, start: number, caret: number): MentionAtCaret | null {
  if (text[start] !== "@" || start >= caret) return null;
  if (isQuotedLineAt(text, start)) return null;
  let end = caret;
  while (end < text.length && !WHITESPACE.test(text[end])) end += 1;
  const query = text.slice(start + 1, caret);
  if (query.includes("@") || query.length > LABEL_LIMIT) return null;
  return { start, end, query };
}

/** The text with the typed token replaced by "@label" and a space (unless one follows). */
export function insertMention(text: string, mention: MentionAtCaret, label: string): string {
  const after = text.slice(mention.end);
  return text.slice(0, mention.start) + "@" + label + (after.startsWith(" ") ? "" : " ") + after;
}

export type FileMatcher = (entries: readonly MentionEntry[], query: string, recent: readonly string[], limit: number) => MentionEntry[];

/** The files feature's ranking, over mention entries. */
export const rankedMatch: FileMatcher = (entries, query, recent, limit) => {
  const byPath = new Map(entries.map((e) => [e.path, e] as const));
  return rank(entries, query, recent, limit)
    .map((r) => byPath.get(r.path))
    .filter((e): e is MentionEntry => !!e);
};

const depth = (e: MentionEntry) => e.relative.split("/").length - 1;

/** The entries to offer for the query. */
export function mentionSuggestions(
  entries: readonly MentionEntry[],
  query: string,
  recent: readonly string[] = [],
  limit = SUGGESTION_LIMIT,
  match: FileMatcher = rankedMatch,
): MentionEntry[] {
  if (query.length > LABEL_LIMIT) return [];
  const all = withFolders(entries);
  const q = query.replace(/\/+$/, "").trim();
  if (q) return match(all, q, recent, limit);
  const byPath = new Map(all.map((e) => [e.path, e] as const));
  const first: MentionEntry[] = [];
  for (const p of recent) {
    const e = byPath.get(p);
    if (e && !first.includes(e)) first.push(e);
  }
  const rest = all
    .filter((e) => !first.includes(e))
    .sort((a, b) => depth(a) - depth(b) || Number(b.isDir) - Number(a.isDir) || a.relative.localeCompare(b.relative));
  return [...first, ...rest].slice(0, limit);
}

const TRAILING = new Set([",", ";", ":", "!", "?", ")", "]", "}", '"', "'", "/"]);
const LINE_SUFFIX = /^ \((?:line \d+|lines \d+[-–]\d+)\)/;

/** The text cut into plain parts and mentions of known labels. */
export function splitMentions(text: string, index: MentionIndex): MentionPart[] {
  const parts: MentionPart[] = [];
  let plainFrom = 0;
  const pushText = (to: number) => {
    if (to > plainFrom) parts.push({ kind: "text", text: text.slice(plainFrom, to) });
  };
  let i = 0;
  while (i < text.length) {
    if (text[i] !== "@" || (i > 0 && !WHITESPACE.test(text[i - 1])) || i + 1 >= text.length || WHITESPACE.test(text[i + 1]) || isQuotedLineAt(text, i)) {
      i += 1;
      continue;
    }
    let end = i + 1;
    while (end < text.length && !WHITESPACE.test(text[end])) end += 1;
    let token = text.slice(i + 1, end);
    let entry = index.labels.get(token);
    while (!entry && token.length > 1 && TRAILING.has(token[token.length - 1])) {
      token = token.slice(0, -1);
      entry = index.labels.get(token);
    }
    if (!entry) {
      i = end;
      continue;
    }
    let stop = i + 1 + token.length;
    const suffix = LINE_SUFFIX.exec(text.slice(stop));
    if (suffix) stop += suffix[0].length;
    pushText(i);
    parts.push({ kind: "mention", text: text.slice(i, stop), label: token, entry });
    plainFrom = stop;
    i = stop;
  }
  pushText(text.length);
  return parts;
}

/** The distinct entries the text mentions, in order. */
export function mentionedFiles(text: string, index: MentionIndex): MentionEntry[] {
  const out: MentionEntry[] = [];
  for (const p of splitMentions(text, index)) if (p.kind === "mention" && !out.includes(p.entry)) out.push(p.entry);
  return out;
}

export type ProjectFileLoader = (folder: string) => Promise<MentionEntry[]>;

/** The project's file list from the files feature's cache; a failure counts as no files. */
export const loadProjectFiles: ProjectFileLoader = async (folder) => {
  try {
    return (await load(folder)).map((e) => ({ path: e.path, relative: e.relative, name: e.name, isDir: false }));
  } catch {
    return [];
  }
};

const MAY_MENTION = /(^|[ \n\t\r])@[^ \n\t\r]/;

/** The prompt to send: with a footer naming the file of every mention whose label is not its path. */
export async function appendMentionFooter(text: string, folder: string, load: ProjectFileLoader = loadProjectFiles): Promise<string> {
  if (!MAY_MENTION.test(text)) return text;
  let files: MentionEntry[] = [];
  try {
    files = await load(folder);
  } catch {
    files = [];
  }
  if (files.length === 0) return text;
  const index = mentionIndexFor(files);
  const lines: string[] = [];
  for (const part of splitMentions(text, index)) {
    if (part.kind !== "mention" || part.label === part.entry.relative) continue;
    const line = `- @${part.label} → ${part.entry.relative}`;
    if (!lines.includes(line)) lines.push(line);
  }
  if (lines.length === 0) return text;
  return [text, "", "---", "Referenced with @ above:", ...lines].join("\n");
}
