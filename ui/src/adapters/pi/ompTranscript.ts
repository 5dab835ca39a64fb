// An omp transcript read back against omp's own session file: replies that
// were stored in pieces are joined again, and the messages omp injected
// between the assistant's texts (advisor notes and other custom messages)
// are put back where they appeared.
import type { TranscriptBlock } from "../../transcript/reducer";

/** One message omp put between the assistant's texts, placed by the text it follows. */
export interface OmpInterjection {
  id: string;
  afterAssistantText: string;
  afterOccurrence: number;
  afterAssistantTextConcat: string;
  afterConcatOccurrence: number;
  followingAssistantText: string | null;
  followingAssistantTextConcat: string | null;
  text: string;
  customType: string;
  severity: string | null;
}

/** One assistant text of the active branch: text blocks joined with "\n", and with nothing. */
export interface OmpAssistantText {
  text: string;
  concat: string;
}

export const OMP_INTERJECTION_PREFIX = "omp-interjection-";

const isPlainAssistant = (b: TranscriptBlock) =>
  b.role === "assistant" && !b.streaming && typeof b.text === "string" && b.text.trim() !== "";

const isInterjectionBlock = (b: TranscriptBlock) => b.role === "system" && !!b.interjection;

interface Run {
  start: number;
  end: number;
  pieces: number[];
}

// Runs of two or more finished assistant texts with only system blocks
// between them: one reply stored in pieces.
function assistantRuns(blocks: TranscriptBlock[]): Run[] {
  const runs: Run[] = [];
  let current: Run | null = null;
  for (let i = 0; i < blocks.length; i++) {
    const b = blocks[i];
    if (isPlainAssistant(b)) {
      if (current) {
        current.pieces.push(i);
        current.end = i;
      } else current = { start: i, end: i, pieces: [i] };
    } else if (b.role !== "system") {
      if (current && current.pieces.length > 1) runs.push(current);
      current = null;
    }
  }
  if (current && current.pieces.length > 1) runs.push(current);
  return runs;
}

/** The texts of replies split over consecutive assistant blocks, each run joined. */
export function ompAssistantTextRuns(blocks: TranscriptBlock[]): string[] {
  return assistantRuns(blocks).map((r) => r.pieces.map((i) => blocks[i].text).join(""));
}

function matchingActiveText(pieces: string[], active: OmpAssistantText[]): string | undefined {
  const joined = [pieces.join(""), pieces.join("\n"), pieces.join("\n\n")].map((t) => t.trim());
  for (const a of active) {
    if (typeof a?.text !== "string") continue;
    const forms = [a.text.trim(), typeof a.concat === "string" ? a.concat.trim() : ""];
    if (joined.some((j) => j !== "" && forms.includes(j))) return a.text;
  }
  return undefined;
}

function rejoinPieces(blocks: TranscriptBlock[], active: OmpAssistantText[]): TranscriptBlock[] {
  const runs = assistantRuns(blocks);
  if (!runs.length || !active.length) return blocks;
  let out: TranscriptBlock[] | null = null;
  let copied = 0;
  for (const run of runs) {
    const text = matchingActiveText(run.pieces.map((i) => blocks[i].text), active);
    if (text === undefined) continue;
    out ??= [];
    for (; copied < run.start; copied++) out.push(blocks[copied]);
    out.push({ ...blocks[run.start], text });
    // Interjections inside the run come back from omp's own record; other
    // system blocks stay, after the joined reply.
    for (let i = run.start + 1; i <= run.end; i++) {
      const b = blocks[i];
      if (b.role === "system" && !isInterjectionBlock(b)) out.push(b);
    }
    copied = run.end + 1;
  }
  if (!out) return blocks;
  for (; copied < blocks.length; copied++) out.push(blocks[copied]);
  return out;
}

// The assistant block an interjection follows: the n-th whose text is the
// anchor text, or starts with it and goes on with the reply that followed.
function findAnchor(blocks: TranscriptBlock[], after: string, occurrence: number, following: string | null): { index: number; rest?: string } | undefined {
  if (!after) return undefined;
  let seen = 0;
  for (let i = 0; i < blocks.length; i++) {
    const b = blocks[i];
    if (b.role !== "assistant" || typeof b.text !== "string") continue;
    let rest: string | undefined;
    if (b.text !== after) {
      if (!following || !b.text.startsWith(after)) continue;
      const tail = b.text.slice(after.length).replace(/^\s+/, "");
      if (!tail.startsWith(following.trim().slice(0, 40))) continue;
      rest = tail;
    }
    seen++;
    if (seen === occurrence) return { index: i, rest };
  }
  return undefined;
}

function interjectionBlock(i: OmpInterjection): TranscriptBlock {
  const interjection: NonNullable<TranscriptBlock["interjection"]> = { customType: i.customType || "custom" };
  if (i.severity) interjection.severity = i.severity;
  return { id: OMP_INTERJECTION_PREFIX + i.id, role: "system", text: i.text, interjection };
}

function placeInterjection(blocks: TranscriptBlock[], i: OmpInterjection): TranscriptBlock[] {
  const anchor =
    findAnchor(blocks, i.afterAssistantText, i.afterOccurrence, i.followingAssistantText) ??
    findAnchor(blocks, i.afterAssistantTextConcat, i.afterConcatOccurrence, i.followingAssistantTextConcat);
  if (!anchor) return blocks;
  const out = blocks.slice();
  const block = interjectionBlock(i);
  if (anchor.rest !== undefined) {
    const target = blocks[anchor.index];
    const head = { ...target, text: target.text.slice(0, target.text.length - anchor.rest.length).replace(/\s+$/, "") };
    const tail: TranscriptBlock = { ...target, id: `${target.id}-after-${i.id}`, text: anchor.rest };
    out.splice(anchor.index, 1, head, block, tail);
    return out;
  }
  // After the anchor and any interjections already placed behind it.
  let at = anchor.index + 1;
  while (at < out.length && isInterjectionBlock(out[at])) at++;
  out.splice(at, 0, block);
  return out;
}

function sameBlocks(a: TranscriptBlock[], b: TranscriptBlock[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && JSON.stringify(a[i]) !== JSON.stringify(b[i])) return false;
  return true;
}

const validInterjection = (i: unknown): i is OmpInterjection => {
  const o = i as OmpInterjection;
  return !!o && typeof o === "object" && typeof o.id === "string" && o.id !== "" && typeof o.text === "string";
};

/**
 * The blocks with split replies joined and omp's interjections in place;
 * the very same list when nothing changes.
 */
export function mergeOmpTranscript(blocks: TranscriptBlock[], interjections: unknown[], activeTexts: unknown[]): TranscriptBlock[] {
  const active = (Array.isArray(activeTexts) ? activeTexts : []).filter((a): a is OmpAssistantText => !!a && typeof (a as OmpAssistantText).text === "string");
  let next = rejoinPieces(blocks, active);
  for (const i of Array.isArray(interjections) ? interjections : []) {
    if (!validInterjection(i)) continue;
    if (next.some((b) => b.id === OMP_INTERJECTION_PREFIX + i.id)) continue;
    next = placeInterjection(next, i);
  }
  return next === blocks || sameBlocks(blocks, next) ? blocks : next;
}
