// The one line an orvo's chat shows of a turn's work: while it works, the
// orvo's mascot and name and a ticker that slides each new status in (a
// button that opens the turn's activity when the host has a panel for it);
// once settled, the mascot and the turn's title.

import { useEffect, useRef, useState } from "react";
import { PixelMascot } from "../mascots";
import { BrailleSpinner } from "./BrailleSpinner";
import { HarnessMark } from "./TurnCards";
import type { OrvoWorkStatus } from "./orvoWork";
import { prefersReducedMotion } from "../lib/appearance";

/** The orvo's look, as its chat passes it. */
export interface AgentMascot {
  name: string;
  color: string;
}

/** How long a new status slides in, and the least time a status stays before the next. */
export const TICKER_SLIDE_MS = 340;
export const TICKER_ACTIVE_HOLD_MS = 850;

/** A status that slides up over the previous one; a change waits while the previous one is still fresh. */
export function WorkTicker({ text, active }: { text: string; active: boolean }) {
  const [rows, setRows] = useState<{ shown: string; incoming: string | null }>({ shown: text, incoming: null });
  const changedAt = useRef(0);
  useEffect(() => {
    if (rows.incoming !== null) {
      // The slide settles on its animation's end, or after its time when no animation runs (a hidden tab).
      const t = setTimeout(() => setRows((r) => ({ shown: r.incoming ?? r.shown, incoming: null })), TICKER_SLIDE_MS + 60);
      return () => clearTimeout(t);
    }
    if (text === rows.shown) return;
    const reduced = prefersReducedMotion();
    const wait = reduced ? 0 : Math.max(0, changedAt.current + (active ? TICKER_ACTIVE_HOLD_MS : TICKER_SLIDE_MS) - performance.now());
    const t = setTimeout(() => {
      changedAt.current = performance.now();
      setRows(reduced ? { shown: text, incoming: null } : { shown: rows.shown, incoming: text });
    }, wait);
    return () => clearTimeout(t);
  }, [text, rows, active]);
  const settle = () => setRows((r) => (r.incoming === null ? r : { shown: r.incoming, incoming: null }));
  return (
    <span className="orvo-work-ticker block min-w-0" data-orvo-work-status={rows.incoming ?? rows.shown}>
      <span className="orvo-work-ticker-track block" data-moving={rows.incoming !== null ? "true" : undefined} onAnimationEnd={settle}>
        <span className="orvo-work-ticker-row block truncate leading-6">{rows.shown}</span>
        {rows.incoming !== null && <span className="orvo-work-ticker-row block truncate leading-6">{rows.incoming}</span>}
      </span>
    </span>
  );
}

export interface OrvoWorkLineProps {
  status: OrvoWorkStatus;
  /** The settled turn's title ("{agent} worked for {duration}", or the work's summary). */
  title: string;
  agentName?: string;
  mascot?: AgentMascot;
  harness?: string;
  /** The turn's activity is open in the host's panel. */
  shown?: boolean;
  onShowWork?: () => void;
}

export function OrvoWorkLine({ status, title, agentName, mascot, harness, shown, onShowWork }: OrvoWorkLineProps) {
  const name = agentName || "Orvo";
  if (!status.active) {
    return (
      <div className="flex min-w-0 items-center gap-1.5 py-1 text-[12px] opacity-60" data-orvo-work="settled">
        {mascot ? <PixelMascot name={mascot.name} color={mascot.color} status="idle" still className="size-4 shrink-0" /> : harness ? <HarnessMark harness={harness} /> : null}
        <span className="truncate">{title}</span>
      </div>
    );
  }
  const ticker = <WorkTicker text={status.text} active />;
  return (
    <div role="status" className="flex min-w-0 items-center gap-1.5 py-1 text-[12px]" data-orvo-work="active" data-orvo-work-kind={status.kind}>
      {mascot ? <PixelMascot name={mascot.name} color={mascot.color} status="working" className="size-4 shrink-0" /> : <BrailleSpinner className="opacity-70" />}
      <span className="max-w-[45%] shrink-0 truncate font-medium">{name}</span>
      <span aria-hidden className="opacity-40">·</span>
      {onShowWork ? (
        <button type="button" className="min-w-0 flex-1 rounded text-left opacity-70 hover:opacity-100" title={shown ? "Hide activity" : "Show activity"} aria-pressed={!!shown} onClick={onShowWork} data-orvo-work-toggle>
          {ticker}
        </button>
      ) : (
        <span className="min-w-0 flex-1 opacity-70">{ticker}</span>
      )}
    </div>
  );
}
