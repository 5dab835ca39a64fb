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
