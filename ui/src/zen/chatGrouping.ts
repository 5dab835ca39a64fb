// Whether Zen's chat lists group the chats by project ("orvex.zenChatsByProject.v1"):
// stored as "1" while on, removed while off; a change reaches every open list.

import { useSyncExternalStore } from "react";
import { isProjectFolder } from "../lib/paths";
import { onWindowEvent, readRaw, removeRaw, writeRaw } from "../lib/preferences/store";

export const ZEN_CHATS_BY_PROJECT_KEY = "orvex.zenChatsByProject.v1";
const EVENT = "orvex:zen-chats-by-project-change";

export const zenChatsByProject = (): boolean => readRaw(ZEN_CHATS_BY_PROJECT_KEY) === "1";

export function setZenChatsByProject(on: boolean): void {
  if (on) writeRaw(ZEN_CHATS_BY_PROJECT_KEY, "1");
  else removeRaw(ZEN_CHATS_BY_PROJECT_KEY);
  window.dispatchEvent(new Event(EVENT));
}

export function useZenChatsByProject(): boolean {
  return useSyncExternalStore((l) => onWindowEvent(EVENT, l), zenChatsByProject);
}

/** Chats grouped by their project in order of each project's newest chat, newest first within a group. */
export function groupChatsByProject<T extends { cwd: string; updatedAt: number }>(chats: readonly T[], name: (cwd: string) => string): { project: string; label: string; chats: T[] }[] {
  const groups = new Map<string, T[]>();
  for (const c of [...chats].sort((a, b) => b.updatedAt - a.updatedAt)) {
    const list = groups.get(c.cwd);
    if (list) list.push(c);
    else groups.set(c.cwd, [c]);
  }
  return [...groups].map(([project, list]) => ({ project, label: name(project), chats: list }));
}

/** The projects a "New chat in…" or "Continue a chat in…" list offers: the current chat's first, each once. */
export function zenPickerProjects(current: string | null, recent: readonly string[], query: string, name: (cwd: string) => string): string[] {
  const seen = new Set<string>();
  const q = query.trim().toLowerCase();
  return [current, ...recent].filter((p): p is string => !!p && isProjectFolder(p) && !seen.has(p) && (seen.add(p), true)).filter((p) => !q || name(p).toLowerCase().includes(q) || p.toLowerCase().includes(q));
}
