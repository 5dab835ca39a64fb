// The notification center's list, shared by every window through local
// storage: newest first, at most 100 items, one per key. Also the list's
// form for the phone and the phone's edits of it.

import { readText } from "../lib/preferences/localJson";

export type NotificationKind = "finished" | "approval" | "question" | "automationSucceeded" | "automationFailed";
const KINDS: readonly string[] = ["finished", "approval", "question", "automationSucceeded", "automationFailed"];

export const KIND_LABELS: Record<NotificationKind, string> = {
  finished: "Reply ready",
  approval: "Needs approval",
  question: "Has a question",
  automationSucceeded: "Automation finished",
  automationFailed: "Automation failed",
};

export interface NotificationCenterItem {
  id: string;
  kind: NotificationKind;
  title: string;
  body: string;
  at: number;
  read: boolean;
  cwd?: string;
  harness?: string;
  model?: string;
  sessionId?: string;
  seenOnDesktop?: boolean;
}

export const CENTER_KEY = "orvex.notificationCenter.v1";
export const CENTER_EVENT = "orvex:notification-center-changed";
export const CENTER_LIMIT = 100;

function readItem(v: unknown): NotificationCenterItem | null {
  if (typeof v !== "object" || v === null) return null;
  const o = v as Record<string, unknown>;
  if (typeof o.id !== "string" || !KINDS.includes(o.kind as string) || typeof o.title !== "string" || typeof o.body !== "string") return null;
  if (typeof o.at !== "number" || !Number.isFinite(o.at) || typeof o.read !== "boolean") return null;
  const item: NotificationCenterItem = { id: o.id, kind: o.kind as NotificationKind, title: o.title, body: o.body, at: o.at, read: o.read };
  for (const key of ["cwd", "harness", "model", "sessionId"] as const) if (typeof o[key] === "string") item[key] = o[key] as string;
  if (o.seenOnDesktop === true) item.seenOnDesktop = true;
  return item;
}

let cache: { raw: string | null; items: NotificationCenterItem[] } = { raw: null, items: [] };

export function notificationCenterItems(): NotificationCenterItem[] {
  const raw = readText(CENTER_KEY);
  if (raw === cache.raw) return cache.items;
  try {
    const parsed: unknown = raw === null ? [] : JSON.parse(raw);
    const items = (Array.isArray(parsed) ? parsed : []).map(readItem).filter((i): i is NotificationCenterItem => i !== null);
    cache = { raw, items };
  } catch {
    // Unreadable storage reads as the last list read in this page.
  }
  return cache.items;
}

function write(items: NotificationCenterItem[]): void {
  const kept = items.slice(0, CENTER_LIMIT);
  const text = JSON.stringify(kept);
  try {
    window.localStorage.setItem(CENTER_KEY, text);
    cache = { raw: text, items: kept };
  } catch {
    cache = { raw: cache.raw, items: kept };
  }
  window.dispatchEvent(new Event(CENTER_EVENT));
}

export function subscribeNotificationCenter(callback: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === null || e.key === CENTER_KEY) callback();
  };
  window.addEventListener(CENTER_EVENT, callback);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(CENTER_EVENT, callback);
    window.removeEventListener("storage", onStorage);
  };
}

export interface NewCenterItem extends Omit<NotificationCenterItem, "id" | "at" | "read"> {
  key?: string;
  at?: number;
}

/** Adds the item first, replacing one of the same key. */
export function addNotificationCenterItem(item: NewCenterItem): NotificationCenterItem {
  const { key, at, ...rest } = item;
  const added: NotificationCenterItem = { ...rest, id: key ?? crypto.randomUUID(), at: at ?? Date.now(), read: false };
  write([added, ...notificationCenterItems().filter((i) => i.id !== added.id)]);
  return added;
}

export function dismissNotificationCenterItems(ids: readonly string[]): void {
  const items = notificationCenterItems();
  const left = items.filter((i) => !ids.includes(i.id));
  if (left.length !== items.length) write(left);
}
export const dismissNotificationCenterItem = (id: string) => dismissNotificationCenterItems([id]);

export function clearNotificationCenter(): void {
  if (notificationCenterItems().length > 0) write([]);
}

/** Marks the listed items read, or all of them without a list. */
export function markNotificationCenterRead(ids?: readonly string[]): void {
  const items = notificationCenterItems();
  if (!items.some((i) => !i.read && (!ids || ids.includes(i.id)))) return;
  write(items.map((i) => (!i.read && (!ids || ids.includes(i.id)) ? { ...i, read: true } : i)));
}

/** One paragraph of at most 240 characters: the first non-empty one, white space collapsed. */
export function shortenNotificationBody(text: string): string {
  const paragraph = text.split(/\n\s*\n/).map((p) => p.replace(/\s+/g, " ").trim()).find((p) => p !== "") ?? "";
  const chars = [...paragraph];
  return chars.length > 240 ? `${chars.slice(0, 239).join("")}…` : paragraph;
}

export function addAutomationNotice(automation: { name: string; folder?: string; harness?: string; model?: string }, outcome: "succeeded" | "failed", error?: string, sessionId?: string) {
  const body = outcome === "succeeded" ? "Run finished." : error ? `Run failed: ${error}` : "Run failed.";
  return addNotificationCenterItem({
    kind: outcome === "succeeded" ? "automationSucceeded" : "automationFailed",
    title: automation.name,
    body,
    cwd: automation.folder,
    harness: automation.harness,
    model: automation.model,
    sessionId,
  });
}

// ---- the phone ------------------------------------------------------------------

/** The project id the phone gets: the folder as a URI component (encodeURIComponent's escapes). */
const projectIdOf = (cwd: string) => encodeURIComponent(cwd);

/** The list as `mobile_notifications_publish` takes it. */
export function phoneFeedItems(items: readonly NotificationCenterItem[], names: { project(cwd: string): string; model(id: string): string }): Record<string, unknown>[] {
  return items.map((i) => {
    const out: Record<string, unknown> = { id: i.id, kind: i.kind, title: i.title, body: i.body, at: i.at, read: i.read };
    if (i.sessionId) out.sessionId = i.sessionId;
    if (i.cwd) {
      out.projectId = projectIdOf(i.cwd);
      out.projectName = names.project(i.cwd);
    }
    if (i.model) out.modelName = names.model(i.model) || i.model;
    if (i.seenOnDesktop) out.seenOnDesktop = true;
    if (i.kind === "approval" || i.kind === "question") {
      const m = new RegExp(`:${i.kind}:(\\d+)$`).exec(i.id);
      const n = m ? Number(m[1]) : NaN;
      if (Number.isSafeInteger(n)) out.requestId = n;
    }
    return out;
  });
}

export type PhoneAction = { action: "clear" } | { action: "read"; ids?: string[] } | { action: "dismiss"; ids: string[] };

const validIds = (ids: unknown): ids is string[] => Array.isArray(ids) && ids.every((x) => typeof x === "string" && x !== "");

/** A phone's edit as the window reads it; null for anything malformed. */
export function readPhoneAction(payload: unknown): PhoneAction | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (p.action === "clear") return { action: "clear" };
  if (p.action === "dismiss") return validIds(p.ids) ? { action: "dismiss", ids: p.ids } : null;
  if (p.action === "read") {
    if (p.ids === undefined || p.ids === null) return { action: "read" };
    return validIds(p.ids) ? { action: "read", ids: p.ids } : null;
  }
  return null;
}

export function applyPhoneAction(action: PhoneAction): void {
  if (action.action === "clear") clearNotificationCenter();
  else if (action.action === "dismiss") dismissNotificationCenterItems(action.ids);
  else markNotificationCenterRead(action.ids && action.ids.length > 0 ? action.ids : undefined);
}
