// Short excerpts of a session's last turns, paged backwards, for an agent
// reading another conversation: the user's message and the last answer of
// each turn, cut to a few thousand characters.

import { OPERATOR_EMPTY } from "../turns";

export interface ExcerptOptions {
  limit?: unknown;
  maxChars?: unknown;
  before?: string;
}

export interface Excerpt {
  text: string;
  truncated: boolean;
}

export interface ExcerptTurn {
  turnId: string;
  user: Excerpt;
  assistant: Excerpt | null;
  earlierAssistantMessages: number;
}

export interface TurnExcerpt {
  sessionId: string;
  title: string;
  busy: boolean;
  hasDraft: boolean;
  turns: ExcerptTurn[];
  nextBefore: string | null;
}

interface ExcerptBlock {
  id: string;
  role: string;
  text?: unknown;
  draft?: unknown;
  internal?: unknown;
  orvoSessionCompletion?: unknown;
}

export interface ExcerptSession {
  id: string;
  title?: unknown;
  busy?: unknown;
  blocks: readonly ExcerptBlock[];
}

/** The checked paging options. */
export function excerptOptions(options: ExcerptOptions): { limit: number; maxChars: number; before?: string } {
  const limit = options.limit ?? 3;
  const maxChars = options.maxChars ?? 1200;
  if (!Number.isInteger(limit) || (limit as number) < 1 || (limit as number) > 3) throw new Error("limit must be an integer from 1 to 3");
  if (!Number.isInteger(maxChars) || (maxChars as number) < 200 || (maxChars as number) > 6000) throw new Error("maxChars must be an integer from 200 to 6000");
  return { limit: limit as number, maxChars: maxChars as number, ...(options.before !== undefined ? { before: options.before } : {}) };
}

const cut = (text: string, max: number): Excerpt => {
  const trimmed = text.trim();
  return { text: trimmed.slice(0, max), truncated: trimmed.length > max };
};

const COMMAND = /^\s*\/(orvo|orvex)(?=\s|$)/i;

function userText(b: ExcerptBlock): string {
  const done = b.orvoSessionCompletion as { sessionCount?: unknown; status?: unknown; title?: unknown } | undefined;
  if (done && typeof done === "object") {
    return typeof done.sessionCount === "number" ? `Orvex: results from ${done.sessionCount} sessions` : `Orvex: session ${String(done.status)}: ${String(done.title)}`;
  }
  const text = typeof b.text === "string" ? b.text : "";
  const m = COMMAND.exec(text);
  if (!m) return text.trim();
  return text.slice(m[0].length).trim() || OPERATOR_EMPTY;
}

/** The turns before `before` (or the end), at most `limit`, oldest first. */
export function turnExcerpts(session: ExcerptSession, options: ExcerptOptions): TurnExcerpt {
  const { limit, maxChars, before } = excerptOptions(options);
  const turns: { user: ExcerptBlock; answers: string[] }[] = [];
  for (const b of session.blocks) {
    if (b.role === "user" && !b.draft && (!b.internal || b.orvoSessionCompletion)) turns.push({ user: b, answers: [] });
    else if (b.role === "assistant" && !b.internal && typeof b.text === "string" && b.text.trim() && turns.length) turns[turns.length - 1].answers.push(b.text);
  }
  let end = turns.length;
  if (before !== undefined) {
    end = turns.findIndex((t) => t.user.id === before);
    if (end < 0) throw new Error("before is not a turn ID in this session");
  }
  const start = Math.max(0, end - limit);
  const picked = turns.slice(start, end).map((t) => ({
    turnId: t.user.id,
    user: cut(userText(t.user), maxChars),
    assistant: t.answers.length ? cut(t.answers[t.answers.length - 1], maxChars) : null,
    earlierAssistantMessages: Math.max(0, t.answers.length - 1),
  }));
  return {
    sessionId: session.id,
    title: typeof session.title === "string" ? session.title : "",
    busy: session.busy === true,
    hasDraft: session.blocks.some((b) => b.role === "user" && b.draft === true),
    turns: picked,
    nextBefore: start > 0 && picked.length ? picked[0].turnId : null,
  };
}

/**
 * An orvo conversation's excerpt: its older blocks live in pages of the
 * transcript store, loaded until enough turns are found.
 */
export async function pagedTurnExcerpts<C>(
  session: ExcerptSession,
  options: ExcerptOptions,
  firstCursor: C | null,
  loadPage: (cursor: { before?: C; beforeBlockId?: string }) => Promise<{ blocks: ExcerptBlock[]; before: C | null }>,
): Promise<TurnExcerpt> {
  const { limit } = excerptOptions(options);
  turnExcerpts({ ...session, blocks: [] }, { ...options, before: undefined });
  let blocks = [...session.blocks];
  let cursor = firstCursor;
  if (options.before !== undefined && !blocks.some((b) => b.id === options.before) && cursor !== null) {
    const page = await loadPage({ beforeBlockId: options.before });
    blocks = page.blocks;
    cursor = page.before;
    options = { ...options, before: undefined };
  }
  let result = turnExcerpts({ ...session, blocks }, options);
  while (result.turns.length < limit && cursor !== null) {
    const page = await loadPage({ before: cursor });
    blocks = [...page.blocks, ...blocks];
    cursor = page.before;
    result = turnExcerpts({ ...session, blocks }, options);
  }
  if (!result.nextBefore && cursor !== null && result.turns.length) result.nextBefore = result.turns[0].turnId;
  return result;
}
