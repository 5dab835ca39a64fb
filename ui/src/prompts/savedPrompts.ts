// Saved prompts: the client of the core's prompt store, the titles shown for
// them and the order the "!" picker lists them in.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { containsTokens } from "../files";

export interface SavedPrompt {
  id: string;
  title: string;
  body: string;
  pinned: boolean;
  useCount: number;
  lastUsedAt?: number;
  createdAt: number;
  updatedAt: number;
}

export const PROMPTS_CHANGED_EVENT = "orvex:prompts-changed";
export const PROMPT_TRIGGER = "!";
export const PROMPT_PICKER_EMPTY = "No saved prompts yet. Add them in Settings → Prompts, or select text in a reply and choose Add to Prompts.";

let cache: SavedPrompt[] | null = null;

/** The store's prompts (pinned first, then the most used); a result that is not a list is an empty one. */
export async function listPrompts(): Promise<SavedPrompt[]> {
  const list = await call("prompts_list");
  cache = Array.isArray(list) ? (list as SavedPrompt[]) : [];
  return cache;
}

export const cachedPrompts = (): SavedPrompt[] | null => cache;

export interface SavedPromptInput {
  id: string;
  title: string;
  body: string;
  pinned: boolean;
}

export const SAVE_PROMPT_EVENT = "orvex:save-prompt-request";
export const PROMPT_TITLE_MAX = 200;
export const PROMPT_BODY_MAX = 100000;

export async function upsertPrompt(prompt: SavedPromptInput): Promise<SavedPrompt> {
  return (await call("prompts_upsert", { prompt })) as SavedPrompt;
}

export async function deletePrompt(id: string): Promise<void> {
  await call("prompts_delete", { id });
}

/** Asks this window's save dialog to offer the text as a new prompt. */
export function requestSavePrompt(text: string): void {
  window.dispatchEvent(new CustomEvent(SAVE_PROMPT_EVENT, { detail: { text } }));
}

/** The first problem of a draft, or null; the core checks its own limits again. */
export function validatePromptDraft(title: string, body: string): string | null {
  if (!body.trim()) return "Add the text to insert.";
  if (body.length > PROMPT_BODY_MAX) return "This prompt is too long.";
  if (title.trim().length > PROMPT_TITLE_MAX) return "The title is too long.";
  return null;
}

/** Counts a use without waiting; a failure is only logged. */
export function markPromptUsed(id: string): void {
  void call("prompts_mark_used", { id }).catch((error: unknown) => console.warn("Could not record prompt use:", error));
}

/** Listens to the store's change event; the returned function also works before the listener is registered. */
export function onPromptsChanged(callback: () => void): () => void {
  return listen(PROMPTS_CHANGED_EVENT, () => callback());
}

/** The first non-blank line without heading marks, white space collapsed, cut at a word with "…" past `max`. */
export function promptTitleFromText(text: string, max = 60): string {
  const line = text.split(/\r?\n/).find((l) => l.trim() !== "") ?? "";
  const clean = line.trim().replace(/^#+\s*/, "").replace(/\s+/g, " ");
  if (clean.length <= max) return clean;
  let cut = clean.slice(0, max);
  const blank = cut.lastIndexOf(" ");
  if (blank > max / 2) cut = cut.slice(0, blank);
  return `${cut.trimEnd()}…`;
}

export const promptDisplayTitle = (p: SavedPrompt): string => p.title.trim() || promptTitleFromText(p.body) || "Untitled";

/** The prompts a query finds, best first (title start, title, title words in order, body), store order among equals. */
export function rankPrompts(prompts: readonly SavedPrompt[], query: string, limit = 8): SavedPrompt[] {
  const q = query.trim().toLowerCase();
  if (!q) return prompts.slice(0, limit);
  const words = q.split(/\s+/);
  const scored: { p: SavedPrompt; score: number; i: number }[] = [];
  prompts.forEach((p, i) => {
    const title = promptDisplayTitle(p).toLowerCase();
    const score = title.startsWith(q) ? 3 : title.includes(q) ? 2 : containsTokens(words, title) ? 1 : p.body.toLowerCase().includes(q) ? 0.5 : 0;
    if (score) scored.push({ p, score, i });
  });
  return scored
    .sort((a, b) => b.score - a.score || a.i - b.i)
    .slice(0, limit)
    .map((s) => s.p);
}
