// The performance log: the recording's records and the Markdown report
// written from them.

export const STUTTER_MS = 50;
export const SLOW_CALL_MS = 250;
export const MAX_SAMPLES = 3600;
export const MAX_CALLS = 20000;
export const MAX_HOVERS = 5000;
export const PING_COMMANDS = new Set(["perf_ping_main", "perf_ping_pool", "perf_ping_db"]);

export interface HoverEvent {
  kind: "glide" | "snap" | "hide";
  surface: string;
  item: string;
  ownFill: boolean;
  reason?: string;
  at: number;
}
export interface PerfSample {
  t: number;
  fps: number;
  worstMs: number;
  stutters: number;
  longTasks: number;
  longestTaskMs: number;
  location: string;
  glides: number;
  snaps: number;
  hides: number;
}
export interface LongTask {
  t: number;
  durationMs: number;
  source: string;
}
export interface CommandCall {
  t: number;
  command: string;
  ms: number;
  failed: boolean;
  inFlight: number;
  others?: string[];
}
export interface PingSample {
  t: number;
  mainMs?: number;
  poolMs?: number;
  dbMs?: number;
  inFlight: number;
}
export interface Recording {
  startedAt: Date;
  endedAt: Date;
  window: { width: number; height: number; ratio: number };
  userAgent: string;
  inDesktopApp: boolean;
  samples: PerfSample[];
  longTasks: LongTask[];
  calls: CommandCall[];
  pings: PingSample[];
  hovers: Array<HoverEvent & { t: number }>;
  maxInFlight: number;
}

/** A table cell: "|" escaped, white space runs made one blank. */
export function cell(value: unknown): string {
  return String(value).replace(/\s+/g, " ").trim().replace(/\|/g, "\\|");
}

function table(head: string[], rows: unknown[][]): string[] {
  return [`| ${head.map(cell).join(" | ")} |`, `|${head.map(() => "---").join("|")}|`, ...rows.map((r) => `| ${r.map(cell).join(" | ")} |`)];
}

const pad = (n: number) => String(n).padStart(2, "0");
/** "orvex-perf-YYYYMMDD-HHMMSS.md" from the local start time. */
export function perfLogName(start: Date): string {
  return `orvex-perf-${start.getFullYear()}${pad(start.getMonth() + 1)}${pad(start.getDate())}-${pad(start.getHours())}${pad(start.getMinutes())}${pad(start.getSeconds())}.md`;
}

export function pingSummary(kind: string, values: Array<number | undefined>): string {
  const replies = values.filter((v): v is number => typeof v === "number").sort((a, b) => a - b);
  if (replies.length === 0) return `- ${kind}: no replies`;
  return `- ${kind}: median ${replies[Math.floor(replies.length / 2)]}ms, worst ${replies[replies.length - 1]}ms (${replies.length} pings)`;
}

const area = (location: string) => location.split(" › ").slice(0, 2).join(" › ");
const ms = (v: number | undefined) => (v === undefined ? "—" : `${v}ms`);

export function buildPerfReport(r: Recording): string {
  const seconds = Math.round((r.endedAt.getTime() - r.startedAt.getTime()) / 1000);
  const out: string[] = [
    "# Orvex performance log",
    "",
    `- Recorded: ${r.startedAt.toISOString()} → ${r.endedAt.toISOString()} (${seconds}s)`,
    `- Window: ${r.window.width}×${r.window.height} @ ${r.window.ratio}x`,
    `- Browser: ${r.userAgent}`,
    `- Stutter = a frame over ${STUTTER_MS}ms. Snap = hover highlight appeared without gliding.`,
    "",
    "## Summary by area",
    "",
  ];
  const areas = new Map<string, PerfSample[]>();
  for (const s of r.samples) {
    const key = area(s.location);
    areas.set(key, [...(areas.get(key) ?? []), s]);
  }
  const summary = [...areas.entries()].map(([name, list]) => {
    const sum = (f: (s: PerfSample) => number) => list.reduce((a, s) => a + f(s), 0);
    return {
      avg: sum((s) => s.fps) / list.length,
      row: [name, list.length, Math.round(sum((s) => s.fps) / list.length), Math.min(...list.map((s) => s.fps)), sum((s) => s.stutters), sum((s) => s.longTasks), `${Math.max(0, ...list.map((s) => s.longestTaskMs))}ms`, sum((s) => s.glides), sum((s) => s.snaps), sum((s) => s.hides)],
    };
  });
  summary.sort((a, b) => a.avg - b.avg);
  out.push(...table(["Area (under pointer)", "Seconds", "Avg FPS", "Min FPS", "Stutters", "Long tasks", "Longest task", "Glide", "Snap", "Hide"], summary.map((s) => s.row)), "");

  const ownFill = new Map<string, number>();
  for (const h of r.hovers) if (h.ownFill) ownFill.set(h.surface, (ownFill.get(h.surface) ?? 0) + 1);
  if (ownFill.size > 0) {
    out.push("## Items with their own background under the highlight", "", "Expected for cards with a resting tint; a problem only for rows that fill on hover.", "");
    for (const [surface, n] of ownFill) out.push(`- ${surface}: ${n} hovers`);
    out.push("");
  }

  out.push("## Timeline (1 sample per second)", "");
  out.push(
    ...table(
      ["t (s)", "FPS", "Worst frame", "Stutters", "Long tasks", "Glide/Snap/Hide", "Where"],
      r.samples.map((s) => [s.t.toFixed(1), s.fps, `${s.worstMs}ms`, s.stutters, s.longTasks ? `${s.longTasks} (max ${s.longestTaskMs}ms)` : 0, `${s.glides}/${s.snaps}/${s.hides}`, s.location]),
    ),
    "",
  );
  if (r.longTasks.length > 0) {
    out.push("## Long tasks", "", ...table(["t (s)", "Duration", "Source"], r.longTasks.map((l) => [l.t.toFixed(1), `${l.durationMs}ms`, l.source])), "");
  }

  out.push("## Backend calls", "");
  if (!r.inDesktopApp) out.push("- Not recorded: this page is not running in the desktop app.", "");
  else {
    const slow = r.calls.filter((c) => c.ms >= SLOW_CALL_MS);
    out.push(
      `- ${r.calls.length} calls, ${slow.length} took ${SLOW_CALL_MS}ms or more; at most ${r.maxInFlight} waiting at once.`,
      pingSummary("Main thread ping", r.pings.map((p) => p.mainMs)),
      pingSummary("Worker pool ping", r.pings.map((p) => p.poolMs)),
      pingSummary("Database lock ping", r.pings.map((p) => p.dbMs)),
      "",
      "### Commands by total time",
      "",
    );
    const byCommand = new Map<string, CommandCall[]>();
    for (const c of r.calls) byCommand.set(c.command, [...(byCommand.get(c.command) ?? []), c]);
    const rows = [...byCommand.entries()]
      .map(([name, list]) => {
        const total = list.reduce((a, c) => a + c.ms, 0);
        return { total, row: [name, list.length, `${Math.round(total / list.length)}ms`, `${Math.max(...list.map((c) => c.ms))}ms`, `${Math.round(total)}ms`, list.filter((c) => c.failed).length] };
      })
      .sort((a, b) => b.total - a.total)
      .slice(0, 40);
    out.push(...table(["Command", "Calls", "Avg", "Max", "Total", "Failed"], rows.map((x) => x.row)), "");
    out.push(`### Slow calls (${SLOW_CALL_MS}ms or more)`, "");
    const slowRows = slow.slice(0, 300).map((c) => [c.t.toFixed(1), c.failed ? `${c.command} (failed)` : c.command, `${c.ms}ms`, c.inFlight, c.others?.join(", ") ?? ""]);
    out.push(...table(["t (s)", "Command", "Took", "Waiting when sent", "Already waiting (and for how long)"], slowRows.length ? slowRows : [["—", "(none)", "", "", ""]]), "");
    out.push("### Pings (1 per second)", "", ...table(["t (s)", "Main thread", "Worker pool", "Database lock", "Waiting"], r.pings.map((p) => [p.t.toFixed(1), ms(p.mainMs), ms(p.poolMs), ms(p.dbMs), p.inFlight])), "");
  }

  out.push("## Hover events", "");
  if (r.hovers.length === 0) out.push("- (none)");
  for (const h of r.hovers) out.push(`- ${h.t.toFixed(1)}s ${h.kind} [${h.surface}] ${h.kind === "hide" ? (h.reason ?? "") : h.item + (h.ownFill ? " · own fill" : "")}`);
  return out.join("\n") + "\n";
}
