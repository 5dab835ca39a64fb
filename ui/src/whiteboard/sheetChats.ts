// Which session is each sheet's chat: a map from sheet id to session id in
// local storage, kept to its last 500 well-formed entries; every change
// notifies the subscribers.

import { readJson } from "./model";

const KEY = "orvex.whiteboardChats.v1";
const SHEET_RE = /^[A-Za-z0-9_-]{1,200}$/;
const MAX_ENTRIES = 500;

export function readSheetChats(raw: string | null): Record<string, string> {
  const value = readJson(raw);
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const entries = Object.entries(value as Record<string, unknown>).filter(
    (e): e is [string, string] => SHEET_RE.test(e[0]) && typeof e[1] === "string" && e[1].length > 0 && e[1].length <= 200,
  );
  return Object.fromEntries(entries.slice(-MAX_ENTRIES));
}

const listeners = new Set<() => void>();
let changes = 0;
const load = () => {
  try {
    return readSheetChats(localStorage.getItem(KEY));
  } catch {
    return {};
  }
};
const save = (map: Record<string, string>) => {
  try {
    localStorage.setItem(KEY, JSON.stringify(map));
  } catch {
    // Storage refused: the mapping lives until the page reloads.
  }
  changes++;
  for (const l of [...listeners]) l();
};

export const sheetChatStore = {
  sessionOf: (sheetId: string): string | null => load()[sheetId] ?? null,
  sheetOf: (sessionId: string): string | null => Object.entries(load()).find(([, s]) => s === sessionId)?.[0] ?? null,
  isSheetChat: (sessionId: string) => Object.values(load()).includes(sessionId),
  set(sheetId: string, sessionId: string): void {
    if (!SHEET_RE.test(sheetId)) return;
    const map = load();
    delete map[sheetId];
    map[sheetId] = sessionId;
    save(readSheetChats(JSON.stringify(map)));
  },
  remove(sheetId: string): void {
    const map = load();
    if (!(sheetId in map)) return;
    delete map[sheetId];
    save(map);
  },
  /** A number that changes with every change, for external-store readers. */
  version: () => changes,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

/**
 * The sheet an app action of a caller works on: a sheet chat's own sheet
 * (naming another fails), else the sheet the request names, if any.
 */
export function callerSheet(callerSessionId: string, sheetId: string | undefined, action: "draw" | "read"): string | undefined {
  const own = sheetChatStore.sheetOf(callerSessionId);
  if (!own) return sheetId;
  if (sheetId !== undefined && sheetId !== own) throw new Error(`This Whiteboard chat ${action === "draw" ? "draws on" : "reads"} its own sheet only. Leave out sheetId.`);
  return own;
}
