// Merging a chat's own turns with the earlier turns read from the native
// transcript: a native run the chat already holds is dropped, the others go
// in front of the first turn that started after them.
import { HISTORY_ID_PREFIX, cutHistoryText, historyBlocks } from "./history";
import type { ChatBlock, HistoryItem } from "./types";

const MATCH_BEFORE_MS = 2000;
const DEFAULT_TURN_MS = 60000;

interface Turn {
  user: ChatBlock;
  blocks: ChatBlock[];
  matched: boolean;
}

// A turn's time: when it started, or for a message still waiting to go out
// when it was sent.
const turnStart = (block: ChatBlock): number | undefined =>
  typeof block.startedAt === "number" ? block.startedAt : typeof block.sentAt === "number" ? block.sentAt : undefined;
const turnEnd = (block: ChatBlock) => (turnStart(block) ?? 0) + (block.durationMs ?? DEFAULT_TURN_MS);

function sameUserText(native: string, own: string): boolean {
  const mine = cutHistoryText(own.startsWith("/operator ") ? own.slice("/operator ".length) : own);
  if (!mine) return false;
  if (native === mine || native.endsWith("\n" + mine)) return true;
  return [`${mine}\n\n<orvex_app>`, `${mine}\n\nRead these attached files using your tools:\n`, `${mine}\n\n<attached_note name=`].some((p) => native.startsWith(p));
}

function matchesTurn(item: HistoryItem, turn: Turn): boolean {
  const block = turn.user;
  if (item.nativeId && (item.nativeId === block.providerMessageId || item.nativeId === block.externalTurnId)) return true;
  const start = turnStart(block);
  if (turn.matched || item.at === undefined || start === undefined || block.draft) return false;
  if (item.at < start - MATCH_BEFORE_MS || item.at > turnEnd(block)) return false;
  return sameUserText(item.text, block.text);
}

export function mergeNativeHistory(items: HistoryItem[], blocks: ChatBlock[]): ChatBlock[] {
  if (!items.length) return blocks;
  if (!blocks.length) return historyBlocks(items);
  const prefix: ChatBlock[] = [];
  const turns: Turn[] = [];
  for (const block of blocks) {
    if (block.role === "user") turns.push({ user: block, blocks: [block], matched: false });
    else if (turns.length) turns[turns.length - 1].blocks.push(block);
    else prefix.push(block);
  }
  const runs: HistoryItem[][] = [];
  for (const item of items) {
    if (item.role === "user" || !runs.length) runs.push([item]);
    else runs[runs.length - 1].push(item);
  }
  // slots[i] holds the runs placed before turn i; slots[turns.length] the end.
  const slots: HistoryItem[][][] = Array.from({ length: turns.length + 1 }, () => []);
  let position = 0;
  for (const run of runs) {
    const first = run[0];
    if (first.role === "user") {
      const found = turns.findIndex((turn) => matchesTurn(first, turn));
      if (found >= 0) {
        turns[found].matched = true;
        position = found + 1;
        continue;
      }
    } else if (first.at !== undefined) {
      const at = first.at;
      const during = turns.some((t) => {
        const start = turnStart(t.user);
        return start !== undefined && at >= start - MATCH_BEFORE_MS && at <= turnEnd(t.user) + MATCH_BEFORE_MS;
      });
      if (during) continue;
    }
    if (first.at === undefined) {
      slots[Math.min(position, turns.length)].push(run);
      continue;
    }
    const at = first.at;
    const after = turns.findIndex((t) => (turnStart(t.user) ?? -Infinity) > at);
    slots[after >= 0 ? after : turns.length].push(run);
  }
  // The chat's blocks before its first turn (a note such as a move to
  // another account) were made after the earlier native turns: they follow
  // the runs placed before that turn.
  const out: ChatBlock[] = [];
  let addedHistory = false;
  for (let i = 0; i <= turns.length; i++) {
    for (const run of slots[i]) {
      out.push(...historyBlocks(run));
      addedHistory = true;
    }
    if (i === 0) out.push(...prefix);
    if (i < turns.length) out.push(...turns[i].blocks);
  }
  if (!addedHistory || !out.some((b) => b.id.startsWith(HISTORY_ID_PREFIX))) return blocks;
  return out;
}
