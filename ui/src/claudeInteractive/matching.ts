// How a message typed into Claude's terminal comes back in its
// "UserPromptSubmit" report: segment by segment, each pasted part possibly in
// Claude Code's paste wrapper; and the texts added to a sent message.
import { firstAlphanumeric } from "../adapters/claude/claudeTerminal";

export interface Segment {
  text: string;
  typed: boolean;
}

/** The message cut at its first letter or number: pasted before, typed, pasted after. */
export function submissionSegments(text: string): Segment[] {
  const first = firstAlphanumeric(text);
  if (first === undefined) return text ? [{ text, typed: false }] : [];
  const at = text.indexOf(first);
  const out: Segment[] = [];
  if (at > 0) out.push({ text: text.slice(0, at), typed: false });
  out.push({ text: first, typed: true });
  const rest = text.slice(at + first.length);
  if (rest) out.push({ text: rest, typed: false });
  return out;
}

const OPEN_TAG = /^<pasted_content id="([A-Za-z0-9_-]{1,64})">\n/;

// The positions in `p` where reading `segment` from `at` can end.
function segmentEnds(p: string, at: number, segment: Segment): number[] {
  const ends: number[] = [];
  if (p.startsWith(segment.text, at)) ends.push(at + segment.text.length);
  if (segment.typed) return ends;
  for (let lead = 0; lead <= 2; lead++) {
    if (lead > 0 && p[at + lead - 1] !== "\n") break;
    const start = at + lead;
    const open = OPEN_TAG.exec(p.slice(start, start + 100));
    if (!open) continue;
    const bodyAt = start + open[0].length;
    if (!p.startsWith(segment.text, bodyAt)) continue;
    const afterBody = bodyAt + segment.text.length;
    const broken = p[afterBody] === "\n" ? afterBody + 1 : -1;
    const closes: [number, string][] = [
      [segment.text.endsWith("\n") ? afterBody : broken, `</pasted_content id="${open[1]}">`],
      [broken, "</pasted_content>"],
    ];
    for (const [closeAt, closing] of closes) {
      if (closeAt < 0 || !p.startsWith(closing, closeAt)) continue;
      let end = closeAt + closing.length;
      ends.push(end);
      for (let trail = 0; trail < 2 && p[end] === "\n"; trail++) ends.push(++end);
    }
  }
  return ends;
}

function matchesSegments(p: string, segments: Segment[]): boolean {
  let positions = new Set([0]);
  for (const segment of segments) {
    const next = new Set<number>();
    for (const at of positions) for (const end of segmentEnds(p, at, segment)) next.add(end);
    if (!next.size) return false;
    positions = next;
  }
  return positions.has(p.length);
}

export function promptMatchesSubmission(sent: string, prompt: unknown): boolean {
  if (typeof prompt !== "string") return false;
  if (prompt === sent) return true;
  if (!sent || sent === "/compact") return false;
  return matchesSegments(prompt, submissionSegments(sent));
}

export function promptMatchesSubmissionLoosely(sent: string, prompt: unknown): boolean {
  if (typeof prompt !== "string" || !sent || sent === "/compact") return false;
  const segments = submissionSegments(sent);
  const typedAt = segments.findIndex((s) => s.typed);
  if (typedAt < 0) return false;
  const typed = segments[typedAt];
  const doubled = segments.map((s, i) => (i === typedAt ? { text: typed.text + typed.text, typed: true } : s));
  const missing = segments.filter((_, i) => i !== typedAt);
  const variants = [doubled, missing];
  if (missing.length === 2) variants.push([{ text: missing[0].text + missing[1].text, typed: false }]);
  return variants.some((v) => matchesSegments(prompt, v));
}

const UNWRAP = /^([^<]{0,8}?)\n{0,2}<pasted_content id="([A-Za-z0-9_-]{1,64})">\n([\s\S]*?)\n?(?:<\/pasted_content>|<\/pasted_content id="\2">)\s*$/;

/** The text without the paste wrapper Claude Code puts around pasted input. */
export function unwrapPastedContent(text: string): string {
  const m = UNWRAP.exec(text);
  return m ? m[1] + m[3] : text;
}

/** A text attachment's note, or the block naming saved files, as added to a message. */
export function normaliseNoteText(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/\r\n?/g, "\n").replace(/\t/g, "    ").replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, "").trim();
}

export function attachedNote(name: string, text: string): string {
  return `\n\n<attached_note name=${JSON.stringify(name)}>\n${normaliseNoteText(text)}\n</attached_note>`;
}

export function attachedFilesBlock(files: { name: string; path: string }[]): string {
  return "\n\nRead these attached files using your tools:\n" + files.map((f) => `${JSON.stringify(f.name)}: ${JSON.stringify(f.path)}`).join("\n");
}
