// The composer's "/" commands and "@" mentions: the built-in commands, the
// entries the command picker lists, the token under the caret that opens a
// picker, and the replace step that inserts a chosen entry.

import { matchTokens, type FuzzyMatch } from "../files";
import { isQuotedLineAt, mentionAtCaret } from "../mentions";
import { SIDE_QUESTION_AGENTS } from "../turns";
import type { CommandEntry } from "../prompts";

const builtin = (name: string, description: string): CommandEntry => ({ kind: "builtin", name, invocation: name, description, scope: "builtin", source: "orvex" });

export const BUILTIN_COMMANDS: readonly CommandEntry[] = [
  builtin("add-to-folder", "Place this session in an existing or new sidebar folder."),
  builtin("mcp", "Find an MCP server for this message."),
  builtin("operator", "Give this thread access to Orvex sessions, Session Manager Todos, folders, notes, and Task Manager."),
  builtin("whiteboard", "Draw the answer as a visual on a new Whiteboard sheet."),
  builtin("orchestrator", "Plan and coordinate agent work."),
  builtin("plan", "Create a reviewable implementation plan before changing files."),
  builtin("draft", "Save this message without starting the agent."),
  builtin("compact", "Summarize older conversation context to free space."),
  builtin("btw", "Ask a read-only side question about the current turn."),
];

/** Agent tools that answer side questions ("/btw"). */
export const SIDE_QUESTION_HARNESSES = SIDE_QUESTION_AGENTS;

const RESERVED_SKILL_NAMES = new Set(["operator", "whiteboard", "orvo", "orvex"]);
export const COMMAND_LIST_LIMIT = 50;

export interface CommandContext {
  harness: string;
  remote?: boolean;
  /** The remote host plans turns. */
  remotePlan?: boolean;
  canSaveDraft?: boolean;
  /** A local session with the top bar. */
  orchestratorAllowed?: boolean;
  /** The session's skills, or the tool's own commands when it has a native list. */
  skills?: readonly CommandEntry[];
  nativeCommands?: boolean;
}

/** The command picker's entries in list order: the built-ins that apply, then the skills. */
export function commandEntries(c: CommandContext): CommandEntry[] {
  if (c.remote) return BUILTIN_COMMANDS.filter((e) => (e.name === "plan" && c.remotePlan) || (e.name === "draft" && c.canSaveDraft) || e.name === "compact");
  const builtins = BUILTIN_COMMANDS.filter((e) => {
    if (e.name === "orchestrator") return !!c.orchestratorAllowed;
    if (e.name === "draft") return !!c.canSaveDraft;
    if (e.name === "btw") return SIDE_QUESTION_HARNESSES.has(c.harness);
    return true;
  });
  const names = new Set(builtins.map((e) => e.name));
  const skills = (c.skills ?? []).filter((s) => c.nativeCommands || (!RESERVED_SKILL_NAMES.has(s.name) && !names.has(s.name)));
  return [...builtins, ...skills];
}

const KIND_RANK: Record<string, number> = { builtin: 0, native: 1, file: 2 };
const rank = (e: CommandEntry) => KIND_RANK[e.kind] ?? 3;

/** The entry's match on its name, else the best one on an alias (which marks no letters of the name). */
function matchEntry(query: string, entry: CommandEntry): FuzzyMatch | null {
  const own = matchTokens(query, entry.name);
  if (own) return own;
  let best: FuzzyMatch | null = null;
  for (const alias of entry.aliases ?? []) {
    const m = matchTokens(query, alias);
    if (m && (!best || m.score > best.score)) best = { score: m.score, positions: [] };
  }
  return best;
}

/** The rows for a query: by kind and name without one (built-ins in their own order), by match with one. */
export function filterCommands(entries: readonly CommandEntry[], query: string, nativeList = false): { entry: CommandEntry; match?: FuzzyMatch }[] {
  let rows: { entry: CommandEntry; match?: FuzzyMatch }[];
  if (!query) {
    rows = entries
      .map((entry, index) => ({ entry, index }))
      .sort((a, b) => rank(a.entry) - rank(b.entry) || (rank(a.entry) === 0 ? a.index - b.index : a.entry.name.localeCompare(b.entry.name)))
      .map(({ entry }) => ({ entry }));
  } else {
    rows = entries
      .map((entry, index) => ({ entry, index, match: matchEntry(query, entry) }))
      .filter((r): r is { entry: CommandEntry; index: number; match: FuzzyMatch } => !!r.match)
      .sort((a, b) => b.match.score - a.match.score || a.index - b.index)
      .map(({ entry, match }) => ({ entry, match }));
  }
  return nativeList ? rows : rows.slice(0, COMMAND_LIST_LIMIT);
}

export interface CaretToken {
  kind: "slash" | "mention";
  /** The token without its leading "/" or "@". */
  query: string;
  start: number;
  end: number;
}

const NATIVE_QUERY = /^[A-Za-z0-9_.:-]*$/;
const SKILL_QUERY = /^(?:[a-z0-9-]+(?::[a-z0-9-]*)?)?$/;


/** The "/" or "@" token the caret stands in (at its end or inside it), if it opens a picker. */
export function tokenAtCaret(text: string, caret: number, nativeList = false): CaretToken | null {
  let start = caret;
  while (start > 0 && !/\s/.test(text[start - 1])) start--;
  let end = caret;
  while (end < text.length && !/\s/.test(text[end])) end++;
  const token = text.slice(start, end);
  if (token.length < 1 || isQuotedLineAt(text, start)) return null;
  const query = token.slice(1, caret - start);
  if (token[0] === "/") {
    if (query.includes("/") || query.includes("\\")) return null;
    if (!(nativeList ? NATIVE_QUERY : SKILL_QUERY).test(query)) return null;
    return { kind: "slash", query, start, end };
  }
  if (token[0] === "@") {
    const mention = mentionAtCaret(text, caret);
    return mention && { kind: "mention", query: mention.query, start: mention.start, end: mention.end };
  }
  return null;
}

/** The token replaced by `insert` and one space (unless a space follows already), with the caret after it. */
export function replaceToken(text: string, token: { start: number; end: number }, insert: string): { text: string; caret: number } {
  const after = text.slice(token.end);
  const spaced = /^\s/.test(after) ? insert : `${insert} `;
  const next = text.slice(0, token.start) + spaced + after;
  const caret = token.start + spaced.length + (/^\s/.test(after) ? 1 : 0);
  return { text: next, caret: Math.min(caret, next.length) };
}

/** The text without the token (and one space after it). */
export function removeToken(text: string, token: { start: number; end: number }): { text: string; caret: number } {
  const after = text.slice(token.end).replace(/^ /, "");
  return { text: text.slice(0, token.start) + after, caret: token.start };
}

/** The mode commands the quick composer offers, in its order. */
export const QUICK_MODE_COMMANDS = ["plan", "operator", "orchestrator", "draft"] as const;
export type QuickMode = (typeof QUICK_MODE_COMMANDS)[number];

/** The mode command at the start of a trimmed prompt and the prompt it leaves ("/operator" keeps the whole text). */
export function splitModeCommand(text: string): { prompt: string; mode: QuickMode | null } {
  const m = /^\/([a-z]+)(?=\s|$)\s*/.exec(text);
  const word = m?.[1] as QuickMode | undefined;
  if (!m || !word || !QUICK_MODE_COMMANDS.includes(word)) return { prompt: text, mode: null };
  return { prompt: word === "operator" ? text : text.slice(m[0].length), mode: word };
}

function stripCommand(text: string, command: string): { text: string; matched: boolean } {
  const m = new RegExp(`^\\s*/${command}(?:\\s+|$)`, "i").exec(text);
  return m ? { text: text.slice(m[0].length), matched: true } : { text, matched: false };
}

export const stripOrchestratorCommand = (text: string) => stripCommand(text, "orchestrator");
export const stripDraftCommand = (text: string) => stripCommand(text, "draft");
