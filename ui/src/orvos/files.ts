// The file layer of an orvo's folder over `orvo_load`, `orvo_read` and
// `orvo_save`: shared loads, the default soul, saves guarded by the hash they
// replace, read-modify-write with retries, and the change event.

import { invoke } from "../bridge/core";
import { findOrvo, updateOrvo } from "./roster";

export const ORVO_FILES_CHANGED_EVENT = "orvex:orvo-files-changed";
export const CONFLICT_MESSAGE = "The file changed while you were editing";
export const SOUL_FILE = "SOUL.md";
export const MEMORY_FILE = "MEMORY.md";
export const HABITS_FILE = "habits.json";
export const DEFAULT_INSTRUCTIONS = "- (Add anything it should always keep in mind.)";
/** What of MEMORY.md goes into the context. */
export const MEMORY_LINE_BUDGET = 200;
export const MEMORY_BYTE_BUDGET = 24576;

export interface OrvoFiles {
  id: string;
  dir: string;
  soul: string | null;
  soulHash: string;
  memory: string;
  memoryHash: string;
  memoryPath: string;
  topics: string[];
}

export type OrvoFileKind = "soul" | "memory";
const FILE_OF_KIND: Record<OrvoFileKind, string> = { soul: SOUL_FILE, memory: MEMORY_FILE };

export class OrvoFileConflict extends Error {
  constructor() {
    super(CONFLICT_MESSAGE);
    this.name = "OrvoFileConflict";
  }
}

const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function defaultSoulText(instructions?: string): string {
  const standing = instructions?.trim() || DEFAULT_INSTRUCTIONS;
  return `# Soul\n\n## Standing instructions\n${standing}\n`;
}

const legacyOf = (orvo: string): string | null => findOrvo(orvo)?.legacyProject ?? null;

async function save(orvo: string, path: string, text: string, expectedHash: string | null): Promise<string> {
  try {
    return (await invoke("orvo_save", { orvo, legacyProject: legacyOf(orvo), path, text, expectedHash })) as string;
  } catch (e) {
    if (errorText(e) === "conflict") throw new OrvoFileConflict();
    throw e;
  }
}

const pendingLoads = new Map<string, Promise<OrvoFiles>>();

async function loadFiles(orvo: string): Promise<OrvoFiles> {
  const entry = findOrvo(orvo);
  const files = (await invoke("orvo_load", { orvo, legacyProject: entry?.legacyProject ?? null })) as OrvoFiles;
  if (entry?.legacyProject) {
    updateOrvo(orvo, (e) => {
      const next = { ...e };
      delete next.legacyProject;
      return next;
    });
  }
  if (files.soul !== null) return files;
  const soul = defaultSoulText(entry?.instructions);
  try {
    const soulHash = await save(orvo, SOUL_FILE, soul, files.soulHash);
    if (entry?.instructions) updateOrvo(orvo, (e) => ({ ...e, instructions: undefined }));
    return { ...files, soul, soulHash };
  } catch (e) {
    if (!(e instanceof OrvoFileConflict)) throw e;
    const again = (await invoke("orvo_load", { orvo, legacyProject: null })) as OrvoFiles;
    return { ...again, soul: again.soul ?? "" };
  }
}

/** The orvo's files; calls for one orvo while a load runs share it. */
export function agentFiles(orvo: string): Promise<OrvoFiles> {
  const pending = pendingLoads.get(orvo);
  if (pending) return pending;
  const load = loadFiles(orvo).finally(() => pendingLoads.delete(orvo));
  pendingLoads.set(orvo, load);
  return load;
}

export async function readAgentFile(orvo: string, path: string): Promise<{ text: string | null; hash: string }> {
  return (await invoke("orvo_read", { orvo, legacyProject: legacyOf(orvo), path })) as { text: string | null; hash: string };
}

export async function writeAgentFile(orvo: string, path: string, text: string, expectedHash?: string | null): Promise<string> {
  const hash = await save(orvo, path, text, expectedHash ?? null);
  window.dispatchEvent(new Event(ORVO_FILES_CHANGED_EVENT));
  return hash;
}

/** Reads, transforms and saves with the hash read, up to three times on conflicts. */
export async function updateAgentFile(orvo: string, kind: OrvoFileKind, transform: (text: string) => string): Promise<string> {
  const path = FILE_OF_KIND[kind];
  for (let attempt = 1; ; attempt++) {
    const read = await readAgentFile(orvo, path);
    const current = read.text ?? "";
    const next = transform(current);
    if (next === current) return read.hash;
    try {
      return await writeAgentFile(orvo, path, next, read.hash);
    } catch (e) {
      if (!(e instanceof OrvoFileConflict) || attempt >= 3) throw e;
    }
  }
}

/** Writes the default soul over the loaded one and clears the orvo's name. */
export async function resetOrvoSoul(orvo: string): Promise<void> {
  const files = await agentFiles(orvo);
  await writeAgentFile(orvo, SOUL_FILE, defaultSoulText(), files.soulHash);
  updateOrvo(orvo, (e) => ({ ...e, name: undefined }));
}

export function onOrvoFilesChanged(listener: () => void): () => void {
  window.addEventListener(ORVO_FILES_CHANGED_EVENT, listener);
  return () => window.removeEventListener(ORVO_FILES_CHANGED_EVENT, listener);
}

/** How much of MEMORY.md the context takes: the lines that do not load, and the share of the budget used. */
export function memoryUsage(memory: string): { lines: number; notLoaded: number; share: number } {
  const lines = memory === "" ? [] : memory.replace(/\n$/, "").split("\n");
  let loaded = 0;
  let bytes = 0;
  const encoder = new TextEncoder();
  for (const line of lines) {
    const size = encoder.encode(line).length + 1;
    if (loaded >= MEMORY_LINE_BUDGET || bytes + size > MEMORY_BYTE_BUDGET) break;
    loaded++;
    bytes += size;
  }
  const totalBytes = encoder.encode(memory).length;
  const share = Math.min(1, Math.max(lines.length / MEMORY_LINE_BUDGET, totalBytes / MEMORY_BYTE_BUDGET));
  return { lines: lines.length, notLoaded: lines.length - loaded, share };
}

export function resetOrvoFilesForTests(): void {
  pendingLoads.clear();
}
