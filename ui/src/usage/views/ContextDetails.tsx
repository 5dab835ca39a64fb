// The detailed form of the context popover: what fills the window (Claude
// Code's own report when it gives one, else an estimate), the plan quota and
// what the last turn and the chat processed and cost.

import { useEffect, useState, type ReactNode } from "react";
import type { TurnUsage } from "../../transcript/usage";
import { prefs } from "../../lib/preferences";
import {
  baseInstructionTokens,
  builtInTools,
  contextFreshness,
  contextRatio,
  costText,
  ENVIRONMENT_TOKENS,
  estimatedBreakdown,
  formatTokens,
  priceLine,
  pricesFor,
  usageCost,
  type ContextReading,
  type ContextSegment,
} from "../context";
import { reportedSegments, useClaudeBreakdown, useContextSources } from "../contextDetails";
import { messageTokens } from "../contextSources";
import { windowSummary } from "../snapshot";
import { fetchUsage, useUsage } from "../store";
import { usePreferenceValue } from "./meterParts";

const COLOURS: Record<string, string> = {
  sky: "#38bdf8",
  amber: "#fbbf24",
  emerald: "#34d399",
  rose: "#fb7185",
  violet: "#a78bfa",
  cyan: "#22d3ee",
  neutral: "rgb(163 163 163 / 0.7)",
  faint: "rgb(163 163 163 / 0.18)",
};

export interface ContextMeterProps {
  sessionId?: string;
  reading?: ContextReading;
  turnUsage?: TurnUsage;
  chatUsage?: TurnUsage;
  busy?: boolean;
  harness: string;
  model?: string;
  cwd?: string;
  blocks: { id: string; role: string }[];
  onCompact?: () => void;
  compactDisabled?: boolean;
  empty?: boolean;
}

export type ContextDetailsProps = Omit<ContextMeterProps, "empty">;

function Expandable({ title, children, open: initial = false }: { title: ReactNode; children: ReactNode; open?: boolean }) {
  const [open, setOpen] = useState(initial);
  return (
    <div className="context-expandable">
      <button type="button" className="context-expand" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span>{open ? "▾" : "▸"}</span> {title}
      </button>
      {open && <div className="context-expanded">{children}</div>}
    </div>
  );
}

const pct = (p: number) => `${p.toFixed(1)}%`;

export function ContextDetails(props: ContextDetailsProps) {
  const reading = props.reading;
  const freshness = contextFreshness(reading, props.blocks, !!props.busy);
  const claude = props.harness === "claude";
  const breakdown = useClaudeBreakdown(claude && !!props.sessionId && !props.busy && freshness === "current", props.sessionId, reading);
  const sources = useContextSources(true, props.harness, props.cwd);
  const reported = breakdown.state === "ready" ? breakdown.breakdown : null;
  const sum = (list: { tokens: number }[] | undefined) => (list ?? []).reduce((n, x) => n + x.tokens, 0);
  const segments: ContextSegment[] = reported
    ? reportedSegments(reported)
    : reading
      ? estimatedBreakdown({
          harness: props.harness,
          reading,
          globalRulesTokens: sum(sources?.globalRules),
          memoryTokens: sum(sources?.memory),
          skillTokens: sum(sources?.skills),
          messageTokens: messageTokens(props.blocks as never[]),
        })
      : [];
  const window = reported ? reported.windowTokens : reading?.window && reading.window > 0 ? reading.window : 200_000;
  const total = reported ? reported.totalTokens : (reading?.used ?? 0);
  const ratio = reported ? Math.min(1, total / (window || 1)) : (contextRatio(reading) ?? total / window);
  const prices = pricesFor(props.model, props.harness);
  const chatCost = usageCost(props.chatUsage, prices).total;
  const tools = builtInTools(props.harness);
  return (
    <div className="context-details usage-popover-body space-y-2 p-3 text-sm text-neutral-100" role="dialog" aria-label="Context window" data-context-details>
      <div className="flex items-center justify-between gap-2">
        <span className="font-medium">Current context</span>
        {props.onCompact && (
          <button type="button" disabled={props.compactDisabled} className="rounded border border-white/10 px-2 py-0.5 text-xs disabled:opacity-40" onClick={props.onCompact}>
            Compact
          </button>
        )}
      </div>
      <p className="text-xs" data-context-total>
        {formatTokens(total)} / {formatTokens(window)} ({Math.round(ratio * 100)}%)
      </p>
      <div className="flex flex-wrap gap-1 text-[11px]">
        <span className="rounded bg-white/10 px-1.5">{reported ? "Reported by Claude Code" : "Estimated"}</span>
        {freshness === "updating" && <span className="text-neutral-400">Updating…</span>}
        {freshness === "stale" && <span className="text-amber-300">Out of date — updates after the next reply</span>}
      </div>
      {claude && breakdown.state === "checking" && <p className="text-xs text-neutral-400">Checking with Claude Code…</p>}
      {claude && breakdown.state === "missing" && <p className="text-xs text-neutral-400">Claude Code's breakdown wasn't available.</p>}
      {segments.length > 0 && (
        <div className="context-bar" data-context-bar>
          {segments.map((s) => (
            <span key={s.id} title={`${s.label}: ${s.tokens.toLocaleString()} tokens (${pct(s.percent)})`} style={{ width: `${Math.max(0.5, s.percent)}%`, background: COLOURS[s.color] }} />
          ))}
        </div>
      )}
      {reported && <p className="text-[11px] text-neutral-400">Some of these numbers are Claude Code's own estimates.</p>}
      <div className="space-y-1">
        {segments
          .filter((s) => s.tokens > 0 || s.label === "Free space")
          .map((s) => (
            <div key={s.id} className="text-xs" data-context-segment={s.label}>
              <div className="flex items-center gap-2">
                <span className="context-swatch" style={{ background: COLOURS[s.color] }} />
                <span className="flex-1">{s.label}</span>
                <span className="text-neutral-400">
                  {s.source === "estimated" ? "~" : ""}
                  {formatTokens(s.tokens)}
                </span>
                <span className="w-14 text-right text-neutral-500">{s.source === "estimated" ? "Estimated" : "Reported"}</span>
                <span className="w-10 text-right">{pct(s.percent)}</span>
              </div>
              {s.id === "unclassified" && <p className="pl-4 text-[11px] text-neutral-500">Tokens the provider counted that Orvex can't attribute, usually older tool output and replies.</p>}
            </div>
          ))}
      </div>
      {!reported && (
        <Expandable title="System & tools">
          <Line label={`Base prompt (${props.harness === "codex" ? "Codex" : "Claude"})`} tokens={baseInstructionTokens(props.harness)} />
          {sources?.globalRules.map((f) => <Line key={f.path} label={f.name} tokens={f.tokens} title={f.path} />)}
          <Line label="Environment & git context" tokens={ENVIRONMENT_TOKENS} />
          <Expandable title={`Built-in tools (${tools.length})`}>
            {tools.map((t) => (
              <Line key={t.name} label={t.name} tokens={t.tokens} title={t.description} />
            ))}
          </Expandable>
          <Expandable title={`MCP Servers (${sources?.servers.length ?? 0})`} open>
            {sources?.servers.map((s) => <Line key={s} label={s} note="size not reported" />)}
          </Expandable>
          <Expandable title={`Plugins (${sources?.plugins.length ?? 0})`} open>
            {sources?.plugins.map((s) => <Line key={s} label={s} note="size not reported" />)}
          </Expandable>
        </Expandable>
      )}
      {reported && (
        <>
          {reported.categories
            .filter((c) => c.kind === "deferred")
            .map((c) => (
              <p key={c.name} className="text-[11px] text-neutral-400">
                Deferred (not in context): {c.name} · {formatTokens(c.tokens)}
              </p>
            ))}
          {reported.mcpServers.length > 0 && (
            <Expandable title="MCP servers">
              {reported.mcpServers.map((s) => (
                <Line key={s.serverName} label={`${s.serverName}${s.deferredTools ? ` · ${s.deferredTools} tools deferred` : ""}`} tokens={s.tokens} />
              ))}
            </Expandable>
          )}
          {reported.skills && (
            <p className="text-xs">
              Skills ({reported.skills.count}) · {formatTokens(reported.skills.tokens)}
            </p>
          )}
          {reported.messages && (
            <Expandable title="Messages">
              {(
                [
                  ["Tool calls", reported.messages.toolCalls],
                  ["Tool results", reported.messages.toolResults],
                  ["Attachments", reported.messages.attachments],
                  ["Assistant", reported.messages.assistant],
                  ["User", reported.messages.user],
                  ["Unattributed", reported.messages.unattributed],
                ] as const
              )
                .filter(([, n]) => n > 0)
                .map(([label, n]) => (
                  <Line key={label} label={label} tokens={n} />
                ))}
            </Expandable>
          )}
        </>
      )}
      <MemoryFiles files={reported ? reported.memoryFiles.map((f) => ({ name: f.path.split(/[\\/]/).pop() ?? f.path, path: f.path, tokens: f.tokens })) : (sources?.memory ?? [])} estimated={!reported} />
      {!reported && sources && sources.skills.length > 0 && (
        <Expandable title={`Skills · ~${formatTokens(sum(sources.skills))} (${sources.skills.length})`}>
          {sources.skills.map((s) => (
            <Line key={s.name} label={s.name} tokens={s.tokens} />
          ))}
        </Expandable>
      )}
      {(props.harness === "claude" || props.harness === "codex") && <PlanQuota provider={props.harness} />}
      <div className="space-y-1 border-t border-white/10 pt-2">
        <p className="text-xs font-medium">Costing & Processing</p>
        {chatCost > 0 && <p className="text-xs text-neutral-400">{costText(chatCost)} session</p>}
        <Processed label="Processed this turn" usage={props.turnUsage} prices={prices} />
        <Processed label="Processed this chat" usage={props.chatUsage} prices={prices} />
      </div>
      <p className="border-t border-white/10 pt-2 text-[11px] text-neutral-500">
        {props.harness === "codex" ? "Codex telemetry" : props.harness === "claude" ? "Claude Code telemetry" : "Harness telemetry"} · {priceLine(prices)}
      </p>
    </div>
  );
}

function Line({ label, tokens, title, note }: { label: string; tokens?: number; title?: string; note?: string }) {
  return (
    <div className="flex justify-between gap-2 text-[11px]" title={title}>
      <span className="truncate">{label}</span>
      <span className="text-neutral-400">{note ?? (tokens !== undefined ? formatTokens(tokens) : "")}</span>
    </div>
  );
}

function MemoryFiles({ files, estimated }: { files: { name: string; path: string; tokens: number }[]; estimated: boolean }) {
  if (!files.length) return null;
  const total = files.reduce((n, f) => n + f.tokens, 0);
  return (
    <Expandable title={`Memory files · ${estimated ? "~" : ""}${formatTokens(total)} (${files.length})`}>
      {files.map((f) => (
        <Line key={f.path} label={f.name} tokens={f.tokens} title={f.path} />
      ))}
    </Expandable>
  );
}

function PlanQuota({ provider }: { provider: string }) {
  const reading = useUsage(provider, "default");
  const left = usePreferenceValue(prefs.remainingQuota);
  useEffect(() => void fetchUsage(provider, "default"), [provider]);
  if (reading.status !== "ok") return null;
  const now = Date.now();
  const rows = [
    ["5-hour quota", reading.session],
    ["Weekly quota", reading.weekly],
  ] as const;
  return (
    <div className="space-y-1 border-t border-white/10 pt-2" data-plan-quota>
      <p className="text-xs font-medium">Plan quota</p>
      {rows.map(([label, w]) =>
        w ? (
          <div key={label} className="flex justify-between text-[11px]" title={windowSummary(w, now, left)}>
            <span>{label}</span>
            <span className="text-neutral-400">{windowSummary(w, now, left)}</span>
          </div>
        ) : null,
      )}
    </div>
  );
}

function Processed({ label, usage, prices }: { label: string; usage?: TurnUsage; prices: ReturnType<typeof pricesFor> }) {
  if (!usage || !(usage.total > 0)) return null;
  const cost = usageCost(usage, prices);
  const parts: [string, number | undefined][] = [
    ["Input", usage.input],
    ["Cached input", usage.cachedInput],
    ["Cache write", usage.cacheWrite],
    ["Output", usage.output],
    ["Reasoning", usage.reasoning],
  ];
  return (
    <Expandable
      title={
        <span>
          {label}: {formatTokens(usage.total)} tokens · {costText(cost.total)}
          {cost.savings > 0 && <span className="text-emerald-300"> (Saved {costText(cost.savings)})</span>}
        </span>
      }
    >
      {parts
        .filter(([name, n]) => n !== undefined && (name === "Input" || name === "Output" || n > 0))
        .map(([name, n]) => (
          <Line key={name} label={name} tokens={n} />
        ))}
    </Expandable>
  );
}
