// How full a chat's context window is, what fills it (estimated here, or as
// Claude Code reports it), and what its tokens cost.

import type { TurnUsage } from "../transcript/usage";

export interface ContextReading {
  used: number;
  window?: number;
  stale?: boolean;
  measuredAtUserBlockId?: string;
  [key: string]: unknown;
}

const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

export function contextRatio(reading: Partial<ContextReading> | null | undefined): number | undefined {
  if (!reading || !positive(reading.window) || typeof reading.used !== "number" || !Number.isFinite(reading.used) || reading.used < 0) {
    return undefined;
  }
  return Math.min(1, reading.used / reading.window);
}

export function contextPercent(reading: Partial<ContextReading> | null | undefined): number | undefined {
  const ratio = contextRatio(reading);
  return ratio === undefined ? undefined : Math.round(ratio * 100);
}

/** The ring's colour: red from 90 %, amber from 75 %. */
export function contextTone(ratio: number | undefined): "red" | "amber" | "neutral" {
  return ratio === undefined ? "neutral" : ratio >= 0.9 ? "red" : ratio >= 0.75 ? "amber" : "neutral";
}

function scaled(n: number, unit: number, suffix: string): string {
  const v = n / unit;
  const text = v < 10 ? (Math.round(v * 10) / 10).toFixed(1).replace(/\.0$/, "") : String(Math.round(v));
  return `${text}${suffix}`;
}

export function formatTokens(n: number): string {
  if (!Number.isFinite(n) || n < 0) return "0";
  if (n < 1_000) return String(Math.round(n));
  if (n < 1_000_000) return scaled(n, 1_000, "K");
  return scaled(n, 1_000_000, "M");
}

export function contextSummary(reading: ContextReading): { headline: string; detail: string } {
  const percent = contextPercent(reading);
  return {
    headline: percent === undefined ? "Context used" : `${percent}% context used`,
    detail: positive(reading.window) ? `${formatTokens(reading.used)} / ${formatTokens(reading.window)} tokens` : `${formatTokens(reading.used)} tokens`,
  };
}

export function mergeContextReading(old: Partial<ContextReading> | undefined, next: Partial<ContextReading>): ContextReading {
  const merged: ContextReading = { ...(old ?? {}), ...next, used: next.used ?? old?.used ?? 0 };
  const window = next.window ?? old?.window;
  if (window === undefined) delete merged.window;
  else merged.window = window;
  return merged;
}

export type ContextFreshness = "unknown" | "updating" | "stale" | "current";

export function contextFreshness(
  reading: ContextReading | undefined,
  blocks: { id: string; role: string; sentAt?: number; startedAt?: number }[],
  busy: boolean,
): ContextFreshness {
  if (!reading || !(reading.used > 0)) return "unknown";
  if (busy) return "updating";
  let lastUser: string | undefined;
  for (const b of blocks) if (b.role === "user") lastUser = b.id;
  if (reading.stale || (reading.measuredAtUserBlockId !== undefined && lastUser !== undefined && reading.measuredAtUserBlockId !== lastUser)) {
    return "stale";
  }
  return "current";
}

// ---- estimates ----------------------------------------------------------------------

export const DEFAULT_CONTEXT_WINDOW = 200_000;
export const ENVIRONMENT_TOKENS = 1_000;
export const baseInstructionTokens = (harness: string) => (harness === "codex" ? 3_000 : 3_500);
export const autocompactShare = (harness: string) => (harness === "claude" ? 0.165 : 0.15);

export const estimateTokens = (text: string) => (text ? Math.max(1, Math.round(text.length / 3.8)) : 0);

export interface BuiltInTool {
  name: string;
  tokens: number;
  description: string;
}

const CLAUDE_TOOLS: BuiltInTool[] = [
  { name: "Bash", tokens: 820, description: "Shell execution and terminal tools" },
  { name: "FileEdit", tokens: 1_250, description: "Exact file replacement & diff tools" },
  { name: "FileRead", tokens: 640, description: "File reading & line range inspection" },
  { name: "FileWrite", tokens: 510, description: "File creation and overwrites" },
  { name: "GlobTool", tokens: 420, description: "Pattern file discovery" },
  { name: "GrepTool", tokens: 530, description: "Regex content searching" },
  { name: "LS", tokens: 380, description: "Directory listing" },
  { name: "NotebookRead", tokens: 460, description: "Jupyter notebook inspection" },
  { name: "NotebookEdit", tokens: 520, description: "Jupyter cell editing" },
  { name: "Agent / Task", tokens: 1_450, description: "Subagent spawning & delegation" },
  { name: "TodoWrite", tokens: 680, description: "Task and progress tracking" },
  { name: "WebSearch / WebFetch", tokens: 850, description: "Web search and documentation" },
];
const CODEX_TOOLS: BuiltInTool[] = [
  { name: "shell", tokens: 900, description: "Command line execution" },
  { name: "file_edit", tokens: 1_200, description: "Patch & file replacement" },
  { name: "read_file", tokens: 600, description: "File reading" },
  { name: "list_directory", tokens: 400, description: "Directory listing" },
  { name: "web_search", tokens: 700, description: "Web browsing" },
];

export const builtInTools = (harness: string) => (harness === "codex" ? CODEX_TOOLS : CLAUDE_TOOLS);

export interface ContextSegment {
  id: string;
  label: string;
  tokens: number;
  percent: number;
  source: "estimated" | "reported";
  color: string;
}

export interface EstimateInputs {
  harness: string;
  reading: ContextReading;
  globalRulesTokens: number;
  memoryTokens: number;
  skillTokens: number;
  messageTokens: number;
}

export function estimatedBreakdown(input: EstimateInputs): ContextSegment[] {
  const used = input.reading.used;
  if (!(used > 0)) return [];
  const window = positive(input.reading.window) ? input.reading.window : DEFAULT_CONTEXT_WINDOW;
  let left = used;
  const take = (n: number) => {
    const t = Math.max(0, Math.min(left, n));
    left -= t;
    return t;
  };
  const tools = builtInTools(input.harness).reduce((sum, t) => sum + t.tokens, 0);
  const system = take(baseInstructionTokens(input.harness) + ENVIRONMENT_TOKENS + tools + input.globalRulesTokens);
  const memory = take(input.memoryTokens);
  const skills = take(input.skillTokens);
  const messages = take(input.messageTokens);
  const unclassified = left;
  const buffer = Math.round(window * autocompactShare(input.harness));
  const free = Math.max(0, window - used - buffer);
  const seg = (id: string, label: string, tokens: number, color: string): ContextSegment => ({
    id,
    label,
    tokens,
    percent: (tokens / window) * 100,
    source: "estimated",
    color,
  });
  return [
    seg("system", "System & tools", system, "sky"),
    seg("memory", "Memory files", memory, "amber"),
    seg("skills", "Skills", skills, "emerald"),
    seg("messages", "Messages", messages, "rose"),
    seg("unclassified", "Unclassified history", unclassified, "violet"),
    seg("buffer", "Autocompact buffer", buffer, "neutral"),
    seg("free", "Free space", free, "faint"),
  ];
}

/**
 * The MCP servers and plugins a Codex configuration enables: every
 * `[mcp_servers.NAME]` or `[plugins.NAME]` table, unless it sets `enabled = false`.
 */
export function codexConfigServers(toml: string): { servers: string[]; plugins: string[] } {
  const found: { kind: "servers" | "plugins"; name: string; enabled: boolean }[] = [];
  let current: (typeof found)[number] | null = null;
  for (const raw of toml.split(/\r?\n/)) {
    const line = raw.replace(/#.*$/, "").trim();
    const header = /^\[\s*(mcp_servers|plugins)\.(?:"([^"]+)"|'([^']+)'|([A-Za-z0-9_-]+))\s*\]$/.exec(line);
    if (header) {
      current = { kind: header[1] === "plugins" ? "plugins" : "servers", name: header[2] ?? header[3] ?? header[4], enabled: true };
      found.push(current);
      continue;
    }
    if (line.startsWith("[")) {
      current = null;
      continue;
    }
    const enabled = /^enabled\s*=\s*(true|false)\s*$/.exec(line);
    if (enabled && current) current.enabled = enabled[1] === "true";
  }
  const names = (kind: "servers" | "plugins") => [...new Set(found.filter((f) => f.kind === kind && f.enabled).map((f) => f.name))];
  return { servers: names("servers"), plugins: names("plugins") };
}

// ---- cost -----------------------------------------------------------------------------

export interface TokenPrices {
  input: number;
  cached: number;
  write: number;
  output: number;
}

const PRICES: Record<string, TokenPrices> = {
  "claude-sonnet": { input: 3, cached: 0.3, write: 3.75, output: 15 },
  "claude-opus": { input: 15, cached: 1.5, write: 18.75, output: 75 },
  "claude-haiku": { input: 0.8, cached: 0.08, write: 1, output: 4 },
  "gpt-4o": { input: 2.5, cached: 1.25, write: 2.5, output: 10 },
  "gpt-4o-mini": { input: 0.15, cached: 0.075, write: 0.15, output: 0.6 },
  o1: { input: 15, cached: 7.5, write: 15, output: 60 },
  o3: { input: 15, cached: 7.5, write: 15, output: 60 },
  "o3-mini": { input: 1.1, cached: 0.55, write: 1.1, output: 4.4 },
};

export function pricesFor(model: string | undefined, harness: string): TokenPrices {
  const id = (model ?? "").toLowerCase();
  const key = Object.keys(PRICES)
    .filter((k) => id.includes(k))
    .sort((a, b) => b.length - a.length)[0];
  return PRICES[key ?? (harness === "codex" ? "gpt-4o" : "claude-sonnet")];
}

export interface UsageCost {
  input: number;
  cacheRead: number;
  cacheWrite: number;
  output: number;
  total: number;
  savings: number;
}

export function usageCost(usage: TurnUsage | undefined | null, prices: TokenPrices): UsageCost {
  const zero = { input: 0, cacheRead: 0, cacheWrite: 0, output: 0, total: 0, savings: 0 };
  if (!usage || !(usage.total > 0)) return zero;
  const cached = usage.cachedInput ?? 0;
  const input = (Math.max(0, usage.input - cached) * prices.input) / 1e6;
  const cacheRead = (cached * prices.cached) / 1e6;
  const cacheWrite = ((usage.cacheWrite ?? 0) * prices.write) / 1e6;
  const output = (usage.output * prices.output) / 1e6;
  return { input, cacheRead, cacheWrite, output, total: input + cacheRead + cacheWrite + output, savings: Math.max(0, (cached * prices.input) / 1e6 - cacheRead) };
}

export function costText(dollars: number): string {
  if (!(dollars > 0)) return "$0.00";
  if (dollars < 0.001) return "<$0.001";
  return `$${dollars.toFixed(dollars < 0.01 ? 3 : 2)}`;
}

export const priceLine = (p: TokenPrices) => `$${p.input.toFixed(2)}/M in · $${p.output.toFixed(2)}/M out`;
