// The skill catalog of the page: per agent tool, project folder (and, for
// tools that push their command lists, session), either the tool's own
// commands or the file skills `list_skills` finds merged with the built-in
// skill. Lists are cached for the page's life; the switched-off skills live
// in local storage, shared by every window.

import { harnessAdapter } from "../harness/client";
import { workspaceCall } from "../files";
import type { CommandEntry } from "../prompts";
import { SKILLS_CHANGE_EVENT } from "../composer";
import { skillTokens } from "../turns";
import { BUILTIN_SKILL } from "./builtin";

export interface SkillRecord {
  name: string;
  description: string;
  path: string;
  scope: string;
  source: string;
}

export interface SkillContext {
  harness: string;
  cwd: string;
  sessionId?: string;
}

export const DISABLED_SKILLS_KEY = "orvex.disabledSkillPaths";
export const SKILL_PREFERENCES_FAILED = "Could not save skill preferences";
const NATIVE_FRESH_MS = 30_000;
const NATIVE_RETRY_MS = 5_000;

interface NativeCommands {
  discover(chatId: string, cwd: string): Promise<unknown[]>;
  subscribe?(chatId: string, cwd: string, listener: (list: unknown[]) => void): () => void;
}

/** The command list the tool's adapter publishes, if it publishes one. */
function nativeCommands(harness: string): NativeCommands | null {
  const commands = harnessAdapter(harness)?.commands as Partial<NativeCommands> | undefined;
  return commands && typeof commands.discover === "function" ? (commands as NativeCommands) : null;
}

export const hasNativeCommands = (harness: string): boolean => !!nativeCommands(harness);

const normalFolder = (cwd: string) => cwd.replace(/\\/g, "/").replace(/\/+$/, "") || "/";

export function skillContextKey(ctx: SkillContext): string {
  const base = `${ctx.harness}\u0000${normalFolder(ctx.cwd)}`;
  return ctx.sessionId && nativeCommands(ctx.harness)?.subscribe ? `${base}\u0000${ctx.sessionId}` : base;
}

interface CacheEntry {
  folder: string;
  entries: CommandEntry[] | null;
  loadedAt: number;
  retryAt: number;
  generation: number;
  inflight: { generation: number; result: Promise<CommandEntry[]> } | null;
}

const cache = new Map<string, CacheEntry>();
const listeners = new Set<() => void>();
const notify = () => {
  for (const l of [...listeners]) l();
};

/** Hears every change of a cached list. */
export function subscribeSkillCatalog(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function readDisabledSkillPaths(): string[] {
  try {
    const raw = JSON.parse(localStorage.getItem(DISABLED_SKILLS_KEY) ?? "null") as unknown;
    return Array.isArray(raw) ? raw.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

/** Stores the list; then empties the cache and tells this window's views. */
export function saveDisabledSkillPaths(paths: readonly string[]): void {
  try {
    localStorage.setItem(DISABLED_SKILLS_KEY, JSON.stringify([...paths]));
  } catch {
    throw new Error(SKILL_PREFERENCES_FAILED);
  }
  invalidateSkills();
  window.dispatchEvent(new CustomEvent(SKILLS_CHANGE_EVENT));
}

/** File entries from the records: `.agents` skills first, then the built-in skill, then the rest, each name once. */
export function mergeSkillRecords(records: readonly SkillRecord[]): CommandEntry[] {
  const out: CommandEntry[] = [];
  const seen = new Set<string>();
  const add = (e: CommandEntry) => {
    if (!e.name || seen.has(e.name)) return;
    seen.add(e.name);
    out.push(e);
  };
  const file = (r: SkillRecord): CommandEntry => ({ kind: "file", name: r.name, invocation: r.name, description: r.description, scope: r.scope, source: r.source, path: r.path });
  for (const r of records) if (r.source === "agents") add(file(r));
  add(BUILTIN_SKILL);
  for (const r of records) if (r.source !== "agents") add(file(r));
  return out;
}

export const listSkills = (cwd: string, disabledPaths: readonly string[] | null = null) =>
  workspaceCall<SkillRecord[]>("list_skills", { cwd, disabledPaths: disabledPaths ? [...disabledPaths] : null }, cwd);

async function load(ctx: SkillContext): Promise<CommandEntry[]> {
  const native = nativeCommands(ctx.harness);
  if (native) {
    const list = await native.discover(ctx.sessionId ?? "", ctx.cwd);
    return (Array.isArray(list) ? list : []).map((c) => ({ ...(c as CommandEntry), kind: "native" }));
  }
  const disabled = readDisabledSkillPaths();
  const records = await listSkills(ctx.cwd, disabled.length ? disabled : null);
  const hidden = new Set(disabled);
  return mergeSkillRecords((Array.isArray(records) ? records : []).filter((r) => !hidden.has(r.path)));
}

/** The list last stored for the context, or null. */
export const cachedSkills = (ctx: SkillContext): CommandEntry[] | null => cache.get(skillContextKey(ctx))?.entries ?? null;

/** The context's catalog: the cached list while it holds, else a fresh load (merged with any load under way). */
export function getSkills(ctx: SkillContext, options: { refresh?: boolean } = {}): Promise<CommandEntry[]> {
  const key = skillContextKey(ctx);
  let entry = cache.get(key);
  if (!entry) {
    entry = { folder: normalFolder(ctx.cwd), entries: null, loadedAt: 0, retryAt: 0, generation: 0, inflight: null };
    cache.set(key, entry);
  }
  const native = hasNativeCommands(ctx.harness);
  const now = Date.now();
  if (entry.inflight && entry.inflight.generation === entry.generation) return entry.inflight.result;
  if (options.refresh) {
    entry.generation += 1;
    entry.retryAt = 0;
  } else {
    if (!native && entry.entries) return Promise.resolve(entry.entries);
    if (native && entry.entries && now - entry.loadedAt < NATIVE_FRESH_MS) return Promise.resolve(entry.entries);
    if (native && now < entry.retryAt) return Promise.resolve(entry.entries ?? []);
  }
  const mine = entry;
  const generation = entry.generation;
  const stale = () => cache.get(key) !== mine || mine.generation !== generation;
  const result = load(ctx).then(
    (list) => {
      if (stale()) return mine.entries ?? [];
      mine.entries = list;
      mine.loadedAt = Date.now();
      mine.retryAt = 0;
      notify();
      return list;
    },
    () => {
      if (stale()) return mine.entries ?? [];
      if (native) {
        mine.retryAt = Date.now() + NATIVE_RETRY_MS;
        return mine.entries ?? [];
      }
      mine.entries = mergeSkillRecords([]);
      notify();
      return mine.entries;
    },
  );
  const flight = { generation, result };
  entry.inflight = flight;
  void result.finally(() => {
    if (mine.inflight === flight) mine.inflight = null;
  });
  return result;
}

/** No folder: the whole cache goes. A folder: its lists are marked for reload (kept until then). */
export function invalidateSkills(folder?: string): void {
  if (folder === undefined) {
    cache.clear();
  } else {
    const f = normalFolder(folder);
    for (const entry of cache.values()) {
      if (entry.folder !== f) continue;
      entry.generation += 1;
      entry.loadedAt = 0;
      entry.retryAt = 0;
      entry.inflight = null;
    }
  }
  notify();
}

/** For a tool that pushes its command lists: each pushed list replaces the cached one. */
export function subscribeNativeSkills(ctx: SkillContext, callback: (list: CommandEntry[]) => void): () => void {
  const native = nativeCommands(ctx.harness);
  if (!native?.subscribe) return () => undefined;
  const key = skillContextKey(ctx);
  return native.subscribe(ctx.sessionId ?? "", ctx.cwd, (pushed) => {
    const list = (Array.isArray(pushed) ? pushed : []).map((c) => ({ ...(c as CommandEntry), kind: "native" }));
    const entry = cache.get(key) ?? { folder: normalFolder(ctx.cwd), entries: null, loadedAt: 0, retryAt: 0, generation: 0, inflight: null };
    entry.generation += 1;
    entry.entries = list;
    entry.loadedAt = Date.now();
    cache.set(key, entry);
    notify();
    callback(list);
  });
}

/** For a tool with native commands: loads its list ahead, errors ignored. */
export function prefetchSkills(ctx: SkillContext): void {
  if (hasNativeCommands(ctx.harness)) void getSkills(ctx).catch(() => undefined);
}

export interface SkillTextRun {
  text: string;
  skill: boolean;
}

/** The text cut into plain runs and runs of known skill invocations ("/" and the name), for painting. */
export function splitSkillTokens(text: string, known: ReadonlySet<string>): SkillTextRun[] {
  if (!text) return [];
  if (!known.size) return [{ text, skill: false }];
  const runs: SkillTextRun[] = [];
  const push = (part: string, skill: boolean) => {
    if (!part) return;
    const last = runs[runs.length - 1];
    if (last && last.skill === skill) last.text += part;
    else runs.push({ text: part, skill });
  };
  let at = 0;
  for (const token of skillTokens(text)) {
    if (!known.has(token.name)) continue;
    push(text.slice(at, token.start), false);
    push(text.slice(token.start, token.end), true);
    at = token.end;
  }
  push(text.slice(at), false);
  return runs;
}
