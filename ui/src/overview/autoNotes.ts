// Each chat's Auto switch and the mark of the last block its notes were
// written from, kept in local storage for the 500 most recently written chats.

import { readSessionOverviewAi } from "../settings";
import { announce, readRaw, writeRaw } from "../lib/preferences/store";

export const AUTO_NOTES_KEY = "orvex.sessionAutoNotes";
export const AUTO_NOTES_EVENT = "orvex:session-auto-notes-change";
export const AUTO_NOTES_LIMIT = 500;

interface AutoEntry {
  on?: boolean;
  after?: string;
}

function readTable(): [string, AutoEntry][] {
  let value: unknown;
  try {
    value = JSON.parse(readRaw(AUTO_NOTES_KEY) ?? "null");
  } catch {
    return [];
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return [];
  return Object.entries(value as Record<string, unknown>).flatMap(([id, raw]): [string, AutoEntry][] => {
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) return [];
    const r = raw as Record<string, unknown>;
    const e: AutoEntry = {};
    if (typeof r.on === "boolean") e.on = r.on;
    if (typeof r.after === "string" && r.after) e.after = r.after;
    return [[id, e]];
  });
}

function write(sessionId: string, change: (e: AutoEntry) => AutoEntry): void {
  const table = readTable();
  const old = table.find(([id]) => id === sessionId)?.[1] ?? {};
  const rows = [...table.filter(([id]) => id !== sessionId), [sessionId, change(old)] as [string, AutoEntry]].slice(-AUTO_NOTES_LIMIT);
  writeRaw(AUTO_NOTES_KEY, JSON.stringify(Object.fromEntries(rows)));
  announce(AUTO_NOTES_EVENT, sessionId);
}

const entryOf = (sessionId: string): AutoEntry | undefined => readTable().find(([id]) => id === sessionId)?.[1];

export function autoOn(sessionId: string): boolean {
  return entryOf(sessionId)?.on ?? readSessionOverviewAi().autoDefault;
}

export function setAutoOn(sessionId: string, on: boolean): void {
  write(sessionId, (e) => ({ ...e, on }));
}

export const notesMark = (sessionId: string): string | undefined => entryOf(sessionId)?.after;

export function setNotesMark(sessionId: string, blockId: string): void {
  write(sessionId, (e) => ({ ...e, after: blockId }));
}
