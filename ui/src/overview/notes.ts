// The structure read from a chat's running notes: the "Left off" line and
// the topics (a heading with its points), with topics that went on later
// merged into one; and how an addition is appended to the notes.

export interface Topic {
  /** The heading as written (its base, without a continuation ending); "" for the text before the first heading. */
  heading: string;
  name: string;
  kind?: string;
  body: string;
}

export interface NotesStructure {
  leftOff: string | null;
  /** Newest first. */
  topics: Topic[];
}

const LEFT_OFF = /^\s*(?:[-*]\s+)?\*\*left off:?\*\*:?(.*)$/i;
const MD_HEADING = /^#{1,6}[ \t]+(.*?)[ \t#]*$/;
const BOLD_HEADING = /^\*\*(.+?)\*\*:?\s*$/;
const KIND = /^(.*\S)\s+\(([^()]{1,24})\)$/;
const CONTINUED_BRACKET = /\s*[([]\s*(?:continued|cont\.?|contd\.?)\s*[)\]]\s*$/i;
const CONTINUED_DASH = /\s*[-–—:]\s*continued\s*$/i;

export const isLeftOffLine = (line: string): boolean => LEFT_OFF.test(line);

export function leftOffOf(notes: string): string | null {
  let found: string | null = null;
  for (const line of notes.split(/\r?\n/)) {
    const m = LEFT_OFF.exec(line);
    if (m) found = m[1].trim();
  }
  return found;
}

function headingOf(line: string): string | null {
  const md = MD_HEADING.exec(line);
  if (md && md[1].trim()) return md[1].trim();
  const bold = BOLD_HEADING.exec(line.trim());
  return bold && bold[1].trim() ? bold[1].trim() : null;
}

export function splitKind(heading: string): { name: string; kind?: string } {
  const m = KIND.exec(heading);
  return m ? { name: m[1], kind: m[2] } : { name: heading };
}

const normal = (s: string) => s.toLowerCase().replace(/\s+/g, " ").trim();

function continuationBase(heading: string): string | null {
  for (const re of [CONTINUED_BRACKET, CONTINUED_DASH]) {
    if (re.test(heading)) return heading.replace(re, "").trim();
  }
  return null;
}

const tidyBody = (lines: string[]): string => lines.join("\n").replace(/^(?:[ \t]*\n)+/, "").replace(/\s+$/, "");

export function parseNotes(notes: string): NotesStructure {
  const raw: { heading: string | null; lines: string[] }[] = [{ heading: null, lines: [] }];
  let leftOff: string | null = null;
  for (const line of notes.split(/\r?\n/)) {
    const lo = LEFT_OFF.exec(line);
    if (lo) {
      leftOff = lo[1].trim();
      continue;
    }
    const heading = headingOf(line);
    if (heading !== null) raw.push({ heading, lines: [] });
    else raw[raw.length - 1].lines.push(line);
  }
  const collected: { heading: string; bodies: string[] }[] = [];
  for (const t of raw) {
    const body = tidyBody(t.lines);
    if (!t.heading && !body) continue;
    if (!t.heading) {
      collected.push({ heading: "", bodies: [body] });
      continue;
    }
    const base = continuationBase(t.heading);
    const wanted = normal(base ?? t.heading);
    let at = -1;
    for (let i = collected.length - 1; i >= 0 && at < 0; i--) if (collected[i].heading && normal(collected[i].heading) === wanted) at = i;
    if (at < 0 && base !== null && !splitKind(base).kind) {
      for (let i = collected.length - 1; i >= 0 && at < 0; i--) if (collected[i].heading && normal(splitKind(collected[i].heading).name) === wanted) at = i;
    }
    if (at >= 0) {
      const [found] = collected.splice(at, 1);
      found.bodies.push(body);
      collected.push(found);
    } else collected.push({ heading: base ?? t.heading, bodies: [body] });
  }
  const topics = collected
    .map((c): Topic => ({ heading: c.heading, ...splitKind(c.heading), body: c.bodies.filter((b) => b !== "").join("\n") }))
    .reverse();
  return { leftOff, topics };
}

const LIST_ITEM = /^(?:[-*+] |\d+[.)] )/;

/** The notes with an addition after them; the old Left off line gives way to the addition's own. */
export function appendNotes(notes: string, addition: string): string {
  if (!addition.trim()) return notes;
  const lines = notes.split(/\r?\n/);
  let last = -1;
  lines.forEach((l, i) => {
    if (LEFT_OFF.test(l)) last = i;
  });
  let rest = last >= 0 ? [...lines.slice(0, last), ...lines.slice(last + 1)].join("\n").replace(/\n{3,}/g, "\n\n") : notes;
  rest = rest.replace(/\s+$/, "");
  const add = addition.trim();
  if (!rest) return add;
  return rest + (LIST_ITEM.test(add) ? "\n" : "\n\n") + add;
}

/** Whether a query (trimmed, lower-cased) is in one of the texts; an empty query matches all. */
export function matchesQuery(query: string, ...fields: (string | undefined)[]): boolean {
  const q = query.trim().toLowerCase();
  return !q || fields.some((f) => !!f && f.toLowerCase().includes(q));
}
