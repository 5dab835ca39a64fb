// Turns of a transcript as the view reads them: the grouping cached so that
// unchanged turns keep their identity, the per-turn facts the header and
// footer show, and the notices a sign-in prompt replaces.

import type { TranscriptBlock } from "../transcript/reducer";
import { groupTranscriptTurns, turnDisplayItems, type DisplayItem } from "../transcript/grouping";

type Block = TranscriptBlock;

export interface Turn {
  /** The id of the turn's first block. */
  id: string;
  blocks: Block[];
}

const sameList = (a: Block[], b: Block[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/**
 * Caches the grouping of one view: called again with a list whose blocks
 * before the last turn's first block are the same objects, it regroups only
 * from that block on and hands back every unchanged turn list as it was.
 */
export class TurnGrouper {
  private blocks: Block[] = [];
  private turns: Turn[] = [];
  private managed = false;
  private items = new WeakMap<Block[], { key: string; items: DisplayItem[] }>();

  group(blocks: Block[], managed = false): Turn[] {
    if (blocks === this.blocks && managed === this.managed) return this.turns;
    const previous = this.turns;
    let reuse = 0;
    if (managed === this.managed && previous.length > 0) {
      const lastStart = this.blocks.indexOf(previous[previous.length - 1].blocks[0]);
      if (lastStart >= 0 && lastStart <= blocks.length && blocks.slice(0, lastStart).every((b, i) => b === this.blocks[i])) {
        reuse = previous.length - 1;
      }
    }
    const from = reuse > 0 ? this.blocks.indexOf(previous[reuse].blocks[0]) : 0;
    const tail = groupTranscriptTurns(blocks.slice(from), managed).filter((g) => g.length > 0);
    const fresh = tail.map((group, i): Turn => {
      const old = previous[reuse + i];
      return old && sameList(old.blocks, group) ? old : { id: group[0].id, blocks: group };
    });
    this.blocks = blocks;
    this.managed = managed;
    this.turns = [...previous.slice(0, reuse), ...fresh];
    return this.turns;
  }

  /** The display items of a turn, cached per turn list and settled state. */
  itemsOf(turn: Turn, settled: boolean): DisplayItem[] {
    const key = `${settled}`;
    const hit = this.items.get(turn.blocks);
    if (hit && hit.key === key) return hit.items;
    const items = turnDisplayItems(
      turn.blocks.filter((b) => !b.orchestration),
      { settled },
    );
    this.items.set(turn.blocks, { key, items });
    return items;
  }
}

/** Whole seconds (at least 1): "12s", "3m", "3m 5s". */
export function formatDuration(ms: number): string {
  const seconds = Math.max(1, Math.round(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return s ? `${m}m ${s}s` : `${m}m`;
}

/** The agents whose command line has a sign-in command, and that command. */
export const SIGN_IN_COMMANDS: Record<string, string> = {
  claude: "auth login",
  codex: "login",
  cursor: "login",
  grok: "login --oauth",
  fx: "login vercel",
  devin: "auth login",
};

const AUTH_FAILURE = [
  /authentication required/i,
  /not (authenticated|signed in|logged in)/i,
  /(sign-in|login|session)\s+(has\s+)?expired/i,
  /please (sign|log) in/i,
  /\brun\s+["'`]?[^"'`\n]*?\b(auth login|login)\b/i,
];

export function isAuthFailureText(text: string): boolean {
  return AUTH_FAILURE.some((re) => re.test(text));
}

const isErrorNotice = (b: Block) => b.role === "system" && (b.notice === "error" || b.interjection?.severity === "error" || /^error\b/i.test(b.text ?? ""));

/** The blocks without the sign-in failures of an agent that can sign in (its host shows a sign-in prompt instead). */
export function dropSignInNotices(blocks: Block[], harness: string | undefined): Block[] {
  if (!harness || !(harness in SIGN_IN_COMMANDS)) return blocks;
  const kept = blocks.filter((b) => !(isErrorNotice(b) && isAuthFailureText(b.text ?? "")));
  return kept.length === blocks.length ? blocks : kept;
}

const REACTION_OPEN = "<reaction>";
const REACTION = /^<reaction>([\s\S]{1,32})<\/reaction>$/;
const EMOJI_SEQUENCE = /^(?:\p{Extended_Pictographic}|\p{Emoji_Component}|\p{Emoji_Modifier}|\u200d|\ufe0f|\u20e3)+$/u;
const PICTOGRAPH = /\p{Extended_Pictographic}|\p{Regional_Indicator}/u;

/** The emoji of an assistant text that is only one reaction tag around an emoji, else null. */
export function reactionOf(text: string | undefined): string | null {
  const m = REACTION.exec((text ?? "").trim());
  const emoji = m?.[1];
  return emoji && EMOJI_SEQUENCE.test(emoji) && PICTOGRAPH.test(emoji) ? emoji : null;
}

/** A streaming reply that may still become a reaction: shown only once it resolves. */
function pendingReaction(b: Block): boolean {
  if (b.role !== "assistant" || !b.streaming) return false;
  const t = (b.text ?? "").trim();
  return t !== "" && (REACTION_OPEN.startsWith(t) || (t.startsWith(REACTION_OPEN) && !t.includes("</")));
}

const reactionCache = new WeakMap<Block[], Block[]>();

/**
 * Orvo chat mode: a reply that is only a reaction goes on the message it
 * answers (`orvoReaction`), and what came between them goes too, save system
 * notices; with no message before it, the reply shows the emoji. A streaming
 * reply that may still turn into one waits hidden.
 */
export function orvoReactions(blocks: Block[]): Block[] {
  const cached = reactionCache.get(blocks);
  if (cached) return cached;
  let out: Block[] | null = null;
  for (let i = 0; i < blocks.length; i += 1) {
    const b = blocks[i];
    if (pendingReaction(b)) {
      out ??= blocks.slice(0, i);
      continue;
    }
    const emoji = b.role === "assistant" ? reactionOf(b.text) : null;
    if (!emoji) {
      if (out) out.push(b);
      continue;
    }
    out ??= blocks.slice(0, i);
    let at = -1;
    for (let j = out.length - 1; j >= 0; j -= 1) {
      if (out[j].role === "user" && !out[j].internal) {
        at = j;
        break;
      }
    }
    if (at < 0) {
      out.push({ ...b, text: emoji });
      continue;
    }
    const kept = out.slice(at + 1).filter((x) => x.role === "system");
    out.splice(at, out.length - at, { ...out[at], orvoReaction: emoji }, ...kept);
  }
  const result = out ?? blocks;
  reactionCache.set(blocks, result);
  return result;
}

/** Whether an authentication failure notice follows the last prompt. */
export function signInNeeded(blocks: Block[], harness: string | undefined): boolean {
  if (!harness || !(harness in SIGN_IN_COMMANDS)) return false;
  for (let i = blocks.length - 1; i >= 0; i -= 1) {
    const b = blocks[i];
    if (b.role === "user" && !b.internal) return false;
    if (isErrorNotice(b) && isAuthFailureText(b.text ?? "")) return true;
  }
  return false;
}

/** The last user block of a turn (non-internal unless managed). */
export function turnPrompt(turn: Turn, managed = false): Block | undefined {
  for (let i = turn.blocks.length - 1; i >= 0; i -= 1) {
    const b = turn.blocks[i];
    if (b.role === "user" && (managed || !b.internal)) return b;
  }
  return undefined;
}

/** A turn made only of a prompt and an emoji reaction: no footer, no fold. */
export function isReactionOnly(turn: Turn): boolean {
  const prompt = turnPrompt(turn);
  return !!prompt?.orvoReaction && turn.blocks.every((b) => b === prompt || b.role === "system");
}

/** The index of the active turn: the turn of the external turn id, else the last that is not a habit or handoff. */
export function activeTurnIndex(turns: Turn[], externalTurnId?: string): number {
  if (externalTurnId) {
    const i = turns.findIndex((t) => t.blocks.some((b) => b.externalTurnId === externalTurnId));
    if (i >= 0) return i;
  }
  for (let i = turns.length - 1; i >= 0; i -= 1) {
    const head = turns[i].blocks[0];
    if (!head.orvoHabit && head.role !== "handoff") return i;
  }
  return -1;
}

/** The text a turn's "Copy response" copies: its answers, task lists and plans. */
export function turnCopyText(turn: Turn): string {
  return turn.blocks
    .filter((b) => (b.role === "assistant" || b.role === "plan" || b.role === "tasks") && !b.internal)
    .map((b) => (b.role === "tasks" && b.taskList ? b.taskList.items.map((t) => `- [${t.status === "completed" ? "x" : " "}] ${t.text}`).join("\n") : b.text ?? ""))
    .filter((t) => t.trim())
    .join("\n\n");
}

/** The text the find bar matches a block by; nothing for kinds that do not take part. */
export function blockSearchText(b: Block): string {
  if (!["user", "assistant", "tool", "tasks", "plan", "image"].includes(b.role)) return "";
  const p = b.tool?.preview as Record<string, unknown> | undefined;
  const parts = [b.text, b.tool?.title, b.image?.name, b.image?.alt, b.tool?.detail, p?.query, p?.path, p?.output, p?.title];
  return parts.filter((x): x is string => typeof x === "string" && x !== "").join("\n");
}

/** When a turn started: its prompt's start, its habit's time, or its first block's start. */
export function turnStartTime(turn: Turn, prompt?: Block): number | undefined {
  const habit = turn.blocks[0]?.orvoHabit as { at?: unknown } | undefined;
  const candidates = [prompt?.startedAt, prompt?.sentAt, habit?.at, ...turn.blocks.map((b) => b.startedAt)];
  return candidates.find((t): t is number => typeof t === "number" && Number.isFinite(t));
}

/** A separator goes above a turn with no previous start, more than an hour later, or on another calendar day. */
export function isNewDay(time: number | undefined, previous: number | undefined): boolean {
  if (time === undefined) return false;
  if (previous === undefined) return true;
  if (time - previous > 3_600_000) return true;
  const a = new Date(time);
  const b = new Date(previous);
  return a.getFullYear() !== b.getFullYear() || a.getMonth() !== b.getMonth() || a.getDate() !== b.getDate();
}
