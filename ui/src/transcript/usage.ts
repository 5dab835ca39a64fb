// Token usage of turns, normalised from each tool's own counters.

export interface TurnUsage {
  total: number;
  input: number;
  output: number;
  cachedInput?: number;
  cacheWrite?: number;
  reasoning?: number;
}

const n = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.round(v) : 0);

export function turnUsageFromClaude(usage: unknown): TurnUsage | undefined {
  if (!usage || typeof usage !== "object") return undefined;
  const u = usage as Record<string, unknown>;
  const read = n(u.cache_read_input_tokens);
  const write = n(u.cache_creation_input_tokens);
  const input = n(u.input_tokens) + read + write;
  const output = n(u.output_tokens);
  const total = input + output;
  if (total <= 0 && input === 0 && output === 0) return undefined;
  const out: TurnUsage = { total, input, output };
  if (read > 0) out.cachedInput = read;
  if (write > 0) out.cacheWrite = write;
  return out;
}

export interface CodexTokenRecord {
  totalTokens?: number;
  inputTokens?: number;
  cachedInputTokens?: number;
  cacheWriteInputTokens?: number;
  outputTokens?: number;
  reasoningOutputTokens?: number;
}

export function turnUsageDelta(current: CodexTokenRecord, base?: CodexTokenRecord): TurnUsage {
  const d = (k: keyof CodexTokenRecord) => Math.max(0, Math.floor(n(current[k]) - n(base?.[k])));
  const input = d("inputTokens");
  const output = d("outputTokens");
  const totalDiff = d("totalTokens");
  const out: TurnUsage = { total: totalDiff > 0 ? totalDiff : input + output, input, output };
  const opt: [keyof TurnUsage, keyof CodexTokenRecord][] = [
    ["cachedInput", "cachedInputTokens"],
    ["cacheWrite", "cacheWriteInputTokens"],
    ["reasoning", "reasoningOutputTokens"],
  ];
  for (const [key, src] of opt) if (d(src) > 0 || n(current[src]) > 0) out[key] = d(src);
  return out;
}

export function addTurnUsage(a: TurnUsage | undefined, b: TurnUsage | undefined): TurnUsage | undefined {
  if (!a) return b;
  if (!b) return a;
  const out: TurnUsage = { total: a.total + b.total, input: a.input + b.input, output: a.output + b.output };
  for (const k of ["cachedInput", "cacheWrite", "reasoning"] as const) {
    if (a[k] !== undefined || b[k] !== undefined) out[k] = (a[k] ?? 0) + (b[k] ?? 0);
  }
  return out;
}

export function sumTurnUsage(list: (TurnUsage | undefined)[]): TurnUsage | undefined {
  return list.reduce<TurnUsage | undefined>((acc, u) => addTurnUsage(acc, u), undefined);
}

export function validTurnUsage(v: unknown): TurnUsage | undefined {
  if (!v || typeof v !== "object") return undefined;
  const u = v as Record<string, unknown>;
  const ok = (x: unknown) => typeof x === "number" && Number.isFinite(x) && x >= 0;
  if (!ok(u.total) || !ok(u.input) || !ok(u.output)) return undefined;
  const out: TurnUsage = { total: Math.round(u.total as number), input: Math.round(u.input as number), output: Math.round(u.output as number) };
  for (const k of ["cachedInput", "cacheWrite", "reasoning"] as const) if (ok(u[k])) out[k] = u[k] as number;
  return out;
}

export function cacheHitPercent(input: number, cacheRead: number, cacheWrite: number): number | undefined {
  const denom = input + cacheRead + cacheWrite;
  return denom > 0 ? (cacheRead / denom) * 100 : undefined;
}

// Reads a reset time: seconds or milliseconds, or a date text.
export function parseUsageTime(value: unknown): number | null {
  if (typeof value === "number" || (typeof value === "string" && /^\s*-?\d+(\.\d+)?\s*$/.test(value))) {
    const x = Number(value);
    if (!Number.isFinite(x) || x <= 0) return null;
    return x > 10_000_000_000 ? x : x * 1000;
  }
  if (typeof value === "string" && value.trim()) {
    const t = Date.parse(value);
    return Number.isNaN(t) ? null : t;
  }
  return null;
}
