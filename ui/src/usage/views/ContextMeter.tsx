// The ring beside the composer that shows how full a chat's context window
// is, and the popover with the reading, its freshness and the tokens and cost
// of the last turn and the whole chat.

import { useRef, useState } from "react";
import { Popover } from "../../lib/popover";
import { prefs } from "../../lib/preferences";
import { ContextDetails, type ContextMeterProps } from "./ContextDetails";
import { usePreferenceValue } from "./meterParts";
import "../usage.css";
import type { TurnUsage } from "../../transcript/usage";
import {
  contextFreshness,
  contextRatio,
  contextSummary,
  contextTone,
  costText,
  formatTokens,
  priceLine,
  pricesFor,
  usageCost,
  type ContextReading,
} from "../context";

const TONE_STROKE = { red: "#f87171", amber: "#fbbf24", neutral: "currentColor" } as const;

function Ring({ ratio, busy }: { ratio: number; busy: boolean }) {
  const r = 6;
  const length = 2 * Math.PI * r;
  return (
    <svg width={14} height={14} viewBox="0 0 14 14" className={busy ? "animate-pulse" : undefined} aria-hidden>
      <circle cx={7} cy={7} r={r} fill="none" stroke="currentColor" strokeOpacity={0.2} strokeWidth={2} />
      <circle
        cx={7}
        cy={7}
        r={r}
        fill="none"
        stroke={TONE_STROKE[contextTone(ratio)]}
        strokeWidth={2}
        strokeDasharray={`${length * ratio} ${length}`}
        transform="rotate(-90 7 7)"
        data-tone={contextTone(ratio)}
      />
    </svg>
  );
}

const local = (n: number) => n.toLocaleString();

function UsageRow({ label, usage, prices }: { label: string; usage?: TurnUsage; prices: ReturnType<typeof pricesFor> }) {
  if (!usage || !(usage.total > 0)) return null;
  const cost = usageCost(usage, prices);
  return (
    <div className="flex justify-between gap-3 text-xs">
      <span className="whitespace-nowrap text-neutral-400">{label}</span>
      <span className="text-right">
        {formatTokens(usage.total)} tokens · {costText(cost.total)}
        {cost.savings > 0 && <span className="text-emerald-300"> (Saved {costText(cost.savings)})</span>}
      </span>
    </div>
  );
}

export function ContextMeter(props: ContextMeterProps) {
  const anchor = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  const detailed = usePreferenceValue(prefs.detailedContext);
  const reading = props.reading;
  if (!reading && !props.sessionId) return null;
  const ratio = contextRatio(reading);
  const known = reading && reading.used > 0 && reading.window && reading.window > 0;
  const label = known
    ? `Context window: ${local(reading!.used)} / ${local(reading!.window!)} tokens (${Math.round((ratio ?? 0) * 100)}%)`
    : props.empty && !reading
      ? "No context used yet"
      : "Context window & token usage";
  const freshness = contextFreshness(reading, props.blocks, !!props.busy);
  const summary = reading && freshness !== "unknown" ? contextSummary(reading) : null;
  const prices = pricesFor(props.model, props.harness);
  const chatCost = usageCost(props.chatUsage, prices).total;
  const tone = contextTone(ratio);

  return (
    <>
      <button
        ref={anchor}
        type="button"
        aria-label={label}
        title={label}
        className="inline-flex h-6 w-6 items-center justify-center rounded text-neutral-400 hover:text-neutral-100"
        onPointerEnter={() => setOpen(true)}
        onPointerLeave={() => setOpen(false)}
        onClick={() => setOpen((v) => !v)}
      >
        <Ring ratio={ratio ?? 0} busy={!!props.busy} />
      </button>
      {open && (
        <Popover anchor={anchor} side="top" align="end" width={detailed ? 340 : 320} maxHeight={detailed ? 560 : undefined} onDismiss={() => setOpen(false)}>
          {detailed ? (
            <ContextDetails {...props} />
          ) : (
          <div className="usage-popover-body space-y-2 p-3 text-sm text-neutral-100" role="dialog" aria-label="Context window">
            {summary ? (
              <>
                <div className="flex items-center justify-between gap-2">
                  <span className={`font-medium ${tone === "red" ? "text-red-400" : tone === "amber" ? "text-amber-300" : ""}`}>{summary.headline}</span>
                  {props.onCompact && (
                    <button type="button" disabled={props.compactDisabled} className="rounded border border-white/10 px-2 py-0.5 text-xs disabled:opacity-40" onClick={props.onCompact}>
                      Compact
                    </button>
                  )}
                </div>
                <p className="text-xs text-neutral-400">{summary.detail}</p>
              </>
            ) : (
              <>
                <p className="font-medium">Current context</p>
                <p className="text-xs text-neutral-400">No context reading yet. It appears after the first reply.</p>
              </>
            )}
            {freshness === "updating" && <p className="text-xs text-neutral-400">Updating…</p>}
            {freshness === "stale" && <p className="text-xs text-amber-300">Out of date — updates after the next reply</p>}
            <UsageRow label="Processed this turn" usage={props.turnUsage} prices={prices} />
            <UsageRow label="Processed this chat" usage={props.chatUsage} prices={prices} />
            {chatCost > 0 && <p className="text-xs text-neutral-400">{costText(chatCost)} session</p>}
            <p className="border-t border-white/10 pt-2 text-[11px] text-neutral-500">
              {props.harness === "codex" ? "Codex telemetry" : props.harness === "claude" ? "Claude Code telemetry" : "Harness telemetry"} · {priceLine(prices)}
            </p>
          </div>
          )}
        </Popover>
      )}
    </>
  );
}
