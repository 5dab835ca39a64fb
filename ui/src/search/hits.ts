// The rows of the search view: local hits ranked in the page (files from the
// cached project list, conversations, messages of open sessions, projects),
// hits from the core's session and project searches, and their merge into the
// rows one scope shows.

import { isHarnessId } from "../harness/types";
import { matchTokens, projectFileCache, type ProjectFileEntry, type ProjectSearchMatch } from "../files";

export type Scope = "All" | "Conversations" | "Files" | "Projects";
export const SCOPES: readonly Scope[] = ["All", "Conversations", "Files", "Projects"];

export type HitKind = "conversation" | "message" | "file" | "content" | "project";
export const KIND_ORDER: readonly HitKind[] = ["conversation", "message", "file", "content", "project"];

export const SCOPE_LIMITS: Record<Scope, Record<HitKind, number>> = {
  All: { conversation: 8, message: 8, file: 10, content: 12, project: 6 },
  Conversations: { conversation: 24, message: 24, file: 0, content: 0, project: 0 },
  Files: { conversation: 0, message: 0, file: 40, content: 48, project: 0 },
  Projects: { conversation: 0, message: 0, file: 0, content: 0, project: 24 },
};

interface SessionHitFields {
  id: string;
  sessionId: string;
  cwd: string;
  harness: string;
  title: string;
  updatedAt: number;
  score: number;
}
export interface ConversationHit extends SessionHitFields {
  kind: "conversation";
  positions: number[];
}
export interface MessageHit extends SessionHitFields {
  kind: "message";
  blockId: string;
  role: string;
  preview: string;
}
export interface FileHit {
  kind: "file";
  id: string;
  path: string;
  relative: string;
  name: string;
  score: number;
  positions: number[];
}
export interface ContentHit {
  kind: "content";
  id: string;
  path: string;
  relative: string;
  name: string;
  line: number;
  column: number;
  preview: string;
}
export interface ProjectHit {
  kind: "project";
  id: string;
  path: string;
  name: string;
  logo?: string;
  score: number;
  positions: number[];
}
export type Hit = ConversationHit | MessageHit | FileHit | ContentHit | ProjectHit;

/** A conversation of the session history. */
export interface HistoryItem {
  id: string;
  title: string;
  displayTitle?: string;
  cwd: string;
  harness: string;
  updatedAt: number;
}
/** An open session with its transcript blocks. */
export interface OpenSession {
  id: string;
  title: string;
  displayTitle?: string;
  cwd: string;
  harness: string;
  blocks: readonly { id: string; role: string; text?: string }[];
}
export interface KnownProject {
  path: string;
  logo?: string;
}

const WEEK_MS = 7 * 24 * 60 * 60 * 1000;

export function recencyBonus(t: number, now: number): number {
  if (!Number.isFinite(t) || t <= 0) return 0;
  if (t >= now) return 24;
  return Math.round(24 * (1 - Math.min(now - t, WEEK_MS) / WEEK_MS));
}

const SEARCHED_ROLES = new Set(["user", "assistant", "tool", "tasks", "plan", "image"]);
const PREVIEW_CONTEXT = 42;
const PREVIEW_MAX = PREVIEW_CONTEXT * 2;

/** The text around the query's first occurrence, 42 characters each side, "…" where cut. */
export function messagePreview(text: string, query: string): string {
  const compact = text.replace(/\s+/g, " ").trim();
  const at = compact.toLowerCase().indexOf(query.toLowerCase());
  if (at < 0) return compact.length > PREVIEW_MAX ? compact.slice(0, PREVIEW_MAX) + "\u2026" : compact;
  const start = Math.max(0, at - PREVIEW_CONTEXT);
  const end = Math.min(compact.length, at + query.length + PREVIEW_CONTEXT);
  return (start > 0 ? "\u2026" : "") + compact.slice(start, end).trim() + (end < compact.length ? "\u2026" : "");
}

function folderName(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, "");
  const index = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return index < 0 ? trimmed : trimmed.slice(index + 1);
}

export interface LocalInputs {
  query: string;
  folder: string | null;
  files: readonly ProjectFileEntry[];
  searchable: boolean;
  history: readonly HistoryItem[];
  openSessions: readonly OpenSession[];
  projects: readonly KnownProject[];
  now: number;
}

/** The hits computed in the page for the trimmed query. */
export function localHits({ query, folder, files, searchable, history, openSessions, projects, now }: LocalInputs): Hit[] {
  const hits: Hit[] = [];
  if (!query) return hits;
  if (searchable && folder) {
    for (const file of projectFileCache.rank(files, query, projectFileCache.recentFiles(folder), 40))
      hits.push({ kind: "file", id: `file:${file.path}`, path: file.path, relative: file.relative, name: file.name, score: file.score, positions: file.positions });
  }
  const open = new Map(openSessions.map((s) => [s.id, s]));
  const conversations = new Map<string, { id: string; cwd: string; harness: string; title: string; displayTitle?: string; updatedAt: number }>();
  for (const item of history) {
    const live = open.get(item.id);
    conversations.set(item.id, { ...item, ...(live ? { cwd: live.cwd, harness: live.harness, title: live.title, displayTitle: live.displayTitle ?? item.displayTitle } : {}) });
  }
  for (const live of openSessions) if (!conversations.has(live.id)) conversations.set(live.id, { ...live, updatedAt: now });
  for (const c of conversations.values()) {
    const onDisplay = c.displayTitle ? matchTokens(query, c.displayTitle) : null;
    const match = onDisplay ?? matchTokens(query, c.title);
    if (!match) continue;
    hits.push({
      kind: "conversation",
      id: `conversation:${c.id}`,
      sessionId: c.id,
      cwd: c.cwd,
      harness: c.harness,
      title: c.displayTitle ?? c.title,
      updatedAt: c.updatedAt,
      score: match.score + recencyBonus(c.updatedAt, now),
      positions: onDisplay ? onDisplay.positions : [],
    });
  }
  const needle = query.toLowerCase();
  for (const session of openSessions)
    for (const block of session.blocks) {
      if (!SEARCHED_ROLES.has(block.role) || !block.text || !block.text.toLowerCase().includes(needle)) continue;
      hits.push({
        kind: "message",
        id: `message:${session.id}:${block.id}`,
        sessionId: session.id,
        cwd: session.cwd,
        harness: session.harness,
        title: session.displayTitle ?? session.title,
        updatedAt: now,
        blockId: block.id,
        role: block.role,
        preview: messagePreview(block.text, query),
        score: 20 + recencyBonus(now, now),
      });
    }
  for (const project of projects) {
    const name = folderName(project.path);
    const onName = matchTokens(query, name);
    const match = onName ? { score: onName.score + 80, positions: onName.positions } : matchTokens(query, project.path);
    if (!match) continue;
    hits.push({ kind: "project", id: `project:${project.path}`, path: project.path, name, logo: project.logo, score: match.score, positions: onName ? match.positions : [] });
  }
  return hits;
}

export interface SessionSearchHitRecord {
  kind?: string;
  sessionId: string;
  cwd: string;
  harness: string;
  title: string;
  updatedAt: number;
  blockId?: string;
  role?: string;
  preview?: string;
}

/** The session store's hits as conversation and message hits. */
export function sessionHits(records: readonly SessionSearchHitRecord[], now: number): Hit[] {
  const hits: Hit[] = [];
  for (const r of records) {
    const harness = isHarnessId(r.harness) ? r.harness : "cursor";
    const bonus = recencyBonus(r.updatedAt, now);
    if (r.kind === "message") {
      if (!r.blockId) continue;
      hits.push({
        kind: "message",
        id: `message:${r.sessionId}:${r.blockId}`,
        sessionId: r.sessionId,
        cwd: r.cwd,
        harness,
        title: r.title,
        updatedAt: r.updatedAt,
        blockId: r.blockId,
        role: r.role ?? "assistant",
        preview: r.preview ?? "",
        score: 16 + bonus,
      });
    } else {
      hits.push({ kind: "conversation", id: `conversation:${r.sessionId}`, sessionId: r.sessionId, cwd: r.cwd, harness, title: r.title, updatedAt: r.updatedAt, score: 10 + bonus, positions: [] });
    }
  }
  return hits;
}

export function contentHits(matches: readonly ProjectSearchMatch[]): ContentHit[] {
  return matches.map((m) => ({
    kind: "content",
    id: `content:${m.path}:${m.line}:${m.column}`,
    path: m.path,
    relative: m.relative,
    name: m.relative.slice(m.relative.lastIndexOf("/") + 1),
    line: m.line,
    column: m.column,
    preview: m.preview.trimEnd(),
  }));
}

const scoreOf = (hit: Hit) => (hit.kind === "content" ? 0 : hit.score);

/** All hits merged by id (the higher score wins), each kind sorted and cut to the scope's limit, in kind order. */
export function mergeHits(all: readonly Hit[], scope: Scope): Hit[] {
  const byId = new Map<string, Hit>();
  for (const hit of all) {
    const known = byId.get(hit.id);
    if (!known || scoreOf(hit) > scoreOf(known)) byId.set(hit.id, hit);
  }
  const groups = new Map<HitKind, Hit[]>(KIND_ORDER.map((k) => [k, []]));
  for (const hit of byId.values()) groups.get(hit.kind)!.push(hit);
  const rows: Hit[] = [];
  for (const kind of KIND_ORDER) {
    const list = groups.get(kind)!;
    if (kind === "conversation" || kind === "message")
      list.sort((a, b) => scoreOf(b) - scoreOf(a) || (b as ConversationHit).updatedAt - (a as ConversationHit).updatedAt);
    else if (kind === "file") list.sort((a, b) => scoreOf(b) - scoreOf(a) || (a as FileHit).relative.localeCompare((b as FileHit).relative));
    else if (kind === "project") list.sort((a, b) => scoreOf(b) - scoreOf(a) || (a as ProjectHit).name.localeCompare((b as ProjectHit).name));
    rows.push(...list.slice(0, SCOPE_LIMITS[scope][kind]));
  }
  return rows;
}
