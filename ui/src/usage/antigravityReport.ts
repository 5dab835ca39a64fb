// The Antigravity CLI's "/usage" and "/credits" reports: plain text or a JSON
// envelope around it, turned into quota windows per model group and a credit
// balance.
import { SESSION_MINUTES, WEEK_MINUTES, type ModelGroupUsage, type UsageSnapshot, type UsageWindow } from "./snapshot";

const ANSI = /\x1b\[[0-9;]*[A-Za-z]/g;

// The report's text out of what the CLI printed.
export function antigravityReportText(output: string): string {
  const text = output.replace(ANSI, "").trim();
  if (!text.startsWith("{")) return text;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error("Invalid CLI report");
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) throw new Error("Invalid CLI report");
  const outer = parsed as Record<string, unknown>;
  const result = outer.result && typeof outer.result === "object" && !Array.isArray(outer.result) ? (outer.result as Record<string, unknown>) : outer;
  if (result.status !== undefined && result.status !== "SUCCESS") throw new Error("CLI report failed");
  if (typeof result.response !== "string") throw new Error("Unsupported CLI report format");
  return result.response;
}

export function parseAntigravityCredits(output: string): number {
  const text = antigravityReportText(output);
  const m = /(?:remaining\s+(?:ai\s+)?credits|credits\s+remaining)\s*[:|=]?\s*(-?\d[\d,]*(?:\.\d+)?)/i.exec(text);
  if (!m) throw new Error("Antigravity CLI credit balance was not recognized");
  const value = Number(m[1].replace(/,/g, ""));
  if (!Number.isFinite(value) || value < 0) throw new Error("Invalid CLI credit balance");
  return value;
}

const ISO_TIME = /\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:\d{2})/i;

function resetTime(text: string, utcTable: boolean): number | null {
  const iso = ISO_TIME.exec(text);
  if (iso) {
    const t = Date.parse(iso[0].replace(" ", "T"));
    if (!Number.isNaN(t)) return t;
  }
  if (utcTable) {
    const plain = /^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}:\d{2})$/.exec(text.trim());
    if (plain) {
      const t = Date.parse(`${plain[1]}T${plain[2]}Z`);
      if (!Number.isNaN(t)) return t;
    }
  }
  return null;
}

const GROUPS: Record<string, string> = { gemini: "Gemini", claude: "Claude", gpt: "GPT", "claude & gpt": "Claude & GPT" };

function cleanLine(line: string): string {
  return line.replace(/^[\s│┃|>*#•●▪]+/u, "").replace(/\*/g, "").trim();
}

function cellsOf(line: string): string[] {
  const parts = line.split("|").map((c) => c.trim());
  if (parts.length > 1 && parts[parts.length - 1] === "") parts.pop();
  return parts;
}

const WINDOW_MENTION = /weekly|7 days|7-day|five hours|5 hours|5-hour|5h/gi;

export function parseAntigravityUsage(output: string): ModelGroupUsage[] {
  const text = antigravityReportText(output);
  const groups = new Map<string, ModelGroupUsage>();
  let tableMode = false;
  let utc = false;
  let current: ModelGroupUsage | null = null;
  let lastFilled: UsageWindow | null = null;
  const group = (name: string): ModelGroupUsage => {
    let g = groups.get(name);
    if (!g) groups.set(name, (g = { name, session: null, weekly: null }));
    return g;
  };

  for (const raw of text.split(/\r?\n/)) {
    const line = cleanLine(raw);
    if (!line) continue;
    const cells = cellsOf(line);
    const lower = cells.map((c) => c.toLowerCase());
    if (cells.length === 4 && lower[0] === "model group" && lower[1] === "limit window") {
      const rest = /^resets at(\s*\(utc\))?$/.exec(lower[3]);
      tableMode = lower[2] === "remaining" && !!rest;
      utc = tableMode && !!rest?.[1];
      current = null;
      continue;
    }
    if (tableMode && cells.length === 4) {
      const key = lower[0].replace(/ models$/, "").replace(/\s+/g, " ");
      const name = GROUPS[key];
      const kind = lower[1] === "weekly limit" ? "weekly" : lower[1] === "5-hour limit" ? "session" : null;
      if (!name || !kind) continue;
      const pct = /^(\d+(?:\.\d+)?)\s*%$/.exec(cells[2]);
      if (!pct) throw new Error("Antigravity CLI returned an unrecognized quota percentage");
      const remaining = Number(pct[1]);
      if (remaining < 0 || remaining > 100) throw new Error("Antigravity CLI returned an invalid quota percentage");
      const window: UsageWindow = { usedPercent: 100 - remaining, windowMinutes: kind === "weekly" ? WEEK_MINUTES : SESSION_MINUTES, resetsAt: resetTime(cells[3], utc) };
      group(name)[kind] = window;
      lastFilled = window;
      continue;
    }
    const opens = /^(gemini|claude|gpt)(?: models)?(?=$|\s*[(:|·—-]|\s+(?:weekly|five|5h|5 hour))/i.exec(line);
    if (opens) {
      current = group(GROUPS[opens[1].toLowerCase()]);
    } else if (/^[\w&.-]+(?:\s+[\w&.-]+)*?\s+models\b/i.test(line)) {
      current = null;
      continue;
    }
    if (!current) continue;
    const mentions = [...line.matchAll(WINDOW_MENTION)];
    if (!mentions.length) {
      if (/reset/i.test(line) && lastFilled) {
        const t = resetTime(line, false);
        if (t !== null) lastFilled.resetsAt = t;
      }
      continue;
    }
    mentions.forEach((m, i) => {
      const segment = line.slice(m.index, i + 1 < mentions.length ? mentions[i + 1].index : line.length);
      const pct = /(\d+(?:\.\d+)?)\s*%/.exec(segment);
      const left = /\b(remaining|left)\b/i.test(segment);
      const used = /\b(used|consumed)\b/i.test(segment);
      if (!pct || left === used) return;
      const share = Math.min(100, Math.max(0, Number(pct[1])));
      const weekly = /weekly|7 days|7-day/i.test(m[0]);
      const window: UsageWindow = { usedPercent: left ? 100 - share : share, windowMinutes: weekly ? WEEK_MINUTES : SESSION_MINUTES, resetsAt: resetTime(segment, false) };
      current![weekly ? "weekly" : "session"] = window;
      lastFilled = window;
    });
  }
  const kept = [...groups.values()].filter((g) => g.session || g.weekly);
  if (!kept.length) throw new Error("Antigravity CLI quota format was not recognized. Run /usage to inspect the report.");
  return kept;
}

// The reading narrowed to the model group of an Antigravity CLI model.
export function antigravityGroupFor(snapshot: UsageSnapshot, modelId: string | undefined): UsageSnapshot {
  const id = (modelId ?? "").replace(/^antigravity-cli:/, "").toLowerCase();
  const wanted = id.startsWith("gemini-") ? "Gemini" : id.startsWith("claude-") ? "Claude" : id.startsWith("gpt-") ? "GPT" : null;
  if (!wanted) return snapshot;
  const groups = snapshot.modelGroups ?? [];
  const found = groups.find((g) => g.name === wanted) ?? (wanted !== "Gemini" ? groups.find((g) => g.name === "Claude & GPT") : undefined);
  if (!found) return snapshot;
  return { ...snapshot, session: found.session, weekly: found.weekly };
}
