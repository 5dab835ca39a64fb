// The memory entry format: one dated line per fact ("- 2026-10-01 · fact",
// optionally " · until 2026-10-31"), superseded entries struck through, and
// the operations the memory view edits them with.

export const FACT_MAX = 1000;
export const MEMORY_CHANGED_MESSAGE = "This memory changed or is ambiguous. Check it before trying again.";
export const MEMORY_KEPT_CHANGING = "Memory kept changing while saving. Your edit was not saved; try again.";

const DATE = /^\d{4}-\d{2}-\d{2}$/;
const REDACT_PATTERNS: RegExp[] = [
  /-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----/g,
  /\b(?:sk|pk|rk)-[A-Za-z0-9_-]{16,}/g,
  /\bgh[pousr]_[A-Za-z0-9]{20,}/g,
  /\bgithub_pat_[A-Za-z0-9_]{20,}/g,
  /\bxox[abprs]-[A-Za-z0-9-]{10,}/g,
  /\bAKIA[0-9A-Z]{16}\b/g,
  /\beyJ[A-Za-z0-9_-]{7,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}/g,
  /\b(?:password|passwd|secret|token|api[_-]?key)\s*[:=]\s*\S+/gi,
];

/** Every piece that looks like a secret replaced by "«redacted {n} chars»". */
export function redactFact(fact: string): string {
  let out = fact;
  for (const pattern of REDACT_PATTERNS) out = out.replace(pattern, (m) => `«redacted ${m.length} chars»`);
  return out;
}

const collapse = (text: string): string => text.replace(/\s+/g, " ").trim();

export function todayDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The checked, redacted entry line. */
export function memoryEntry(fact: string, date: string, until?: string | null): string {
  const text = collapse(redactFact(fact));
  if (!text) throw new Error("fact must not be empty");
  if (text.length > FACT_MAX) throw new Error(`fact must be under ${FACT_MAX} characters`);
  if (until != null && !DATE.test(until)) throw new Error("until must be a date like 2026-10-31");
  return `- ${date} · ${text}${until ? ` · until ${until}` : ""}`;
}

export interface MemoryLine {
  index: number;
  line: string;
  text: string;
  struck: boolean;
  date?: string;
  until?: string;
}

const LEADING_DATE = /^(\d{4}-\d{2}-\d{2}) · /;
const UNTIL = / · until (\d{4}-\d{2}-\d{2})/;
const TAIL = / · (?:superseded|moved) \d{4}-\d{2}-\d{2}.*$/;

/** The entries of a memory text for display: blank lines and headings skipped. */
export function parseMemoryEntries(text: string): MemoryLine[] {
  const out: MemoryLine[] = [];
  text.split("\n").forEach((line, index) => {
    if (!line.trim() || /^\s*#/.test(line)) return;
    let body = line.replace(/^\s*[-*] /, "").replaceAll("~~", "");
    const entry: MemoryLine = { index, line, text: "", struck: line.startsWith("- ~~") };
    const date = LEADING_DATE.exec(body);
    if (date) {
      entry.date = date[1];
      body = body.slice(date[0].length);
    }
    body = body.replace(TAIL, "");
    const until = UNTIL.exec(body);
    if (until) {
      entry.until = until[1];
      body = body.replace(UNTIL, "");
    }
    entry.text = body.trim();
    if (entry.text) out.push(entry);
  });
  return out;
}

export function removeMemoryLine(text: string, index: number): string {
  const lines = text.split("\n");
  lines.splice(index, 1);
  return lines.join("\n");
}

/** A dated entry becomes a new entry of today keeping its until date; another line keeps its bullet. */
export function editMemoryLine(text: string, index: number, fact: string, today: string = todayDate()): string {
  const lines = text.split("\n");
  const old = lines[index] ?? "";
  const parsed = parseMemoryEntries(old)[0];
  if (parsed?.date) {
    lines[index] = memoryEntry(fact, today, parsed.until ?? null);
  } else {
    const collapsed = collapse(redactFact(fact));
    if (!collapsed) throw new Error("fact must not be empty");
    const bullet = /^\s*[-*] /.exec(old)?.[0] ?? "";
    lines[index] = bullet + collapsed;
  }
  return lines.join("\n");
}

/** Adds an entry of today unless an equal live entry is there. */
export function addMemoryLine(text: string, fact: string, today: string = todayDate()): string {
  const entry = memoryEntry(fact, today);
  const core = parseMemoryEntries(entry)[0]?.text;
  if (parseMemoryEntries(text).some((e) => !e.struck && e.text === core)) return text;
  const base = text === "" || text.endsWith("\n") ? text : `${text}\n`;
  return `${base}${entry}\n`;
}

/** The index of `line` when it occurs exactly once in the text; the view's edits refuse otherwise. */
export function lineIndexOnce(text: string, line: string): number {
  const lines = text.split("\n");
  const at = lines.indexOf(line);
  if (at < 0 || lines.indexOf(line, at + 1) >= 0) throw new Error(MEMORY_CHANGED_MESSAGE);
  return at;
}

// ---- the operations the app actions change memory with ------------------------------

/** The entry's core text: no bullet, date, until suffix, strike marks or superseded tail. */
export function memoryCoreText(line: string): string {
  return line
    .replace(/^\s*- /, "")
    .replaceAll("~~", "")
    .replace(LEADING_DATE, "")
    .replace(/ · superseded \d{4}-\d{2}-\d{2}\s*$/, "")
    .replace(/ · until \d{4}-\d{2}-\d{2}/, "")
    .trim();
}

/** The text as lines: blank text has none, trailing white space goes. */
export const memoryLines = (text: string): string[] => (text.trim() ? text.replace(/\s+$/, "").split("\n") : []);
export const joinMemoryLines = (lines: readonly string[]): string => (lines.length ? `${lines.join("\n")}\n` : "");

/** The index of the one live line containing `find`. */
export function findMemoryLine(lines: readonly string[], find: string): number {
  const needle = find.trim();
  if (!needle) throw new Error("find must not be empty");
  const hits = lines.flatMap((l, i) => (l.includes(needle) && !l.includes("~~") ? [i] : []));
  if (!hits.length) throw new Error("No memory entry contains that text; read memory first");
  if (hits.length > 1) throw new Error(`${hits.length} entries contain that text; quote more of the one you mean`);
  return hits[0];
}

/** Adds an entry unless a live entry with the same core text is there; the text comes back unchanged then. */
export function addMemoryEntry(text: string, entry: string): string {
  const lines = memoryLines(text);
  const core = memoryCoreText(entry);
  if (lines.some((l) => !l.includes("~~") && memoryCoreText(l) === core)) return text;
  return joinMemoryLines([...lines, entry]);
}

/** A line struck through and dated: the superseded form. */
export function supersededLine(line: string, today: string): string {
  return line.startsWith("- ") ? `- ~~${line.slice(2)}~~ · superseded ${today}` : `~~${line}~~ · superseded ${today}`;
}

/** The one live line containing `find` superseded today, the new entry after it. */
export function supersedeMemoryEntry(text: string, find: string, entry: string, today: string): string {
  const lines = memoryLines(text);
  const at = findMemoryLine(lines, find);
  lines.splice(at, 1, supersededLine(lines[at], today), entry);
  return joinMemoryLines(lines);
}

/** The text without the one live line containing `find`, and that line. */
export function removeMemoryEntry(text: string, find: string): { text: string; removed: string } {
  const lines = memoryLines(text);
  const at = findMemoryLine(lines, find);
  const [removed] = lines.splice(at, 1);
  return { text: joinMemoryLines(lines), removed };
}

const overBudget = (lines: readonly string[], maxLines: number, maxBytes: number) =>
  lines.length > maxLines || new TextEncoder().encode(joinMemoryLines(lines)).length > maxBytes;

/**
 * MEMORY.md brought within its budget by moving dated entries out (other than
 * the one just added): superseded ones first, then expired ones, then any.
 */
export function archiveOverflow(text: string, keep: string, today: string, maxLines = 200, maxBytes = 24576): { text: string; moved: string[] } {
  const lines = memoryLines(text);
  const moved: string[] = [];
  const dated = (l: string) => l !== keep && /^(- )?(~~)?(- )?\d{4}-\d{2}-\d{2} · /.test(l.replace(/^- ~~/, "- "));
  const passes: ((l: string) => boolean)[] = [
    (l) => dated(l) && l.includes("~~") && / · superseded \d{4}-\d{2}-\d{2}/.test(l),
    (l) => dated(l) && !l.includes("~~") && (/ · until (\d{4}-\d{2}-\d{2})/.exec(l)?.[1] ?? "9999") < today,
    dated,
  ];
  for (const pass of passes) {
    while (overBudget(lines, maxLines, maxBytes)) {
      const at = lines.findIndex(pass);
      if (at < 0) break;
      moved.push(...lines.splice(at, 1));
    }
  }
  return { text: joinMemoryLines(lines), moved };
}

/** The archive with the moved lines appended, each marked with the day it moved. */
export function appendToArchive(archive: string, moved: readonly string[], today: string): string {
  const lines = memoryLines(archive);
  const base = lines.length ? lines : ["# Archive", ""];
  return joinMemoryLines([...base, ...moved.map((l) => `${l} · moved ${today}`)]);
}

const STOP_WORDS = new Set(
  "the and for are was were with that this what when where which who how why did does have has had you your our not but can will from into about there their them then than just any all its it's".split(" "),
);
export const SEARCH_HITS = 20;

export interface MemoryHit {
  file: string;
  line: string;
  date?: string;
}

/** The query's words: lower case, three letters or more, no stop words, no repeats. */
export function memoryQueryWords(query: string): string[] {
  const words = query
    .toLowerCase()
    .split(/[^\p{L}\p{N}_.-]+/u)
    .map((w) => w.replace(/^[.-]+|[.-]+$/g, ""))
    .filter((w) => w.length >= 3 && !STOP_WORDS.has(w));
  return [...new Set(words)];
}

/** The lines of the files that match the query (and lie on or after `since`), best first. */
export function searchMemory(files: readonly { file: string; text: string }[], query: string, since?: string): MemoryHit[] {
  const words = memoryQueryWords(query);
  if (!words.length && !since) throw new Error("query needs at least one word of three letters or more");
  const needed = words.length >= 4 ? 2 : words.length ? 1 : 0;
  const hits: (MemoryHit & { score: number })[] = [];
  for (const { file, text } of files) {
    for (const line of text.split("\n")) {
      if (!line.trim() || line.startsWith("# ")) continue;
      const date = /(\d{4}-\d{2}-\d{2})/.exec(line)?.[1];
      if (since && (!date || date < since)) continue;
      const lower = line.toLowerCase();
      const score = words.filter((w) => lower.includes(w)).length;
      if (score < needed) continue;
      hits.push({ file, line, score, ...(date ? { date } : {}) });
    }
  }
  hits.sort((a, b) => b.score - a.score || (b.date ?? "").localeCompare(a.date ?? "") || (a.date ? 0 : 1) - (b.date ? 0 : 1));
  return hits.slice(0, SEARCH_HITS).map(({ score: _s, ...hit }) => hit);
}
