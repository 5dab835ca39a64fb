// The strip above the composer of a chat that a provider's usage limit
// paused: when it resets, and the ways on (resume, resume at reset, continue
// on another account, another model through the picker).

import { useEffect, useState, type ReactNode } from "react";
import { X } from "../../lib/icons";
import { usageLimitStatus } from "../limit";

/** While waiting for the reset the notice reads the clock this often. */
export const NOTICE_TICK_MS = 30_000;

export interface LimitAccount {
  id: string;
  label: string;
}

export interface UsageLimitNoticeProps {
  limit: { resetsAt?: number | null; resumeAtReset?: boolean };
  providerName?: string;
  accounts?: LimitAccount[];
  modelPicker?: ReactNode;
  onResume?: () => void;
  onResumeAtReset?: (on: boolean) => void;
  onContinueOnAccount?: (id: string) => void;
  onDismiss?: () => void;
  /** The boxed form of the orvo lead-agent chat. */
  variant?: "composer" | "orvo";
  now?: () => number;
}

// Reads the clock on every render; while a reset lies ahead, renders again every tick.
function useClock(waitingUntil: number | null, now: () => number): number {
  const [, setTick] = useState(0);
  const time = now();
  const waiting = waitingUntil !== null && waitingUntil > time;
  useEffect(() => {
    if (!waiting) return;
    const timer = window.setInterval(() => setTick((t) => t + 1), NOTICE_TICK_MS);
    return () => window.clearInterval(timer);
  }, [waiting, waitingUntil]);
  return time;
}

const cacheWarning = (label: string) =>
  `The first reply on ${label} is not cached, so it uses more of that account's limit once. Later replies are cached as usual.`;

const button =
  "rounded-md border border-white/10 bg-white/5 px-2.5 py-1 text-xs font-medium text-neutral-100 hover:bg-white/10 focus-visible:outline focus-visible:outline-1";

export function UsageLimitNotice(props: UsageLimitNoticeProps) {
  const now = props.now ?? Date.now;
  const resetsAt = typeof props.limit.resetsAt === "number" ? props.limit.resetsAt : null;
  const time = useClock(resetsAt, now);
  const status = usageLimitStatus({ id: "", harness: "", cwd: "", blocks: [], usageLimit: props.limit }, time)!;
  const waiting = resetsAt !== null && resetsAt > time;
  const title = props.providerName ? `${props.providerName} usage limit reached` : "Usage limit reached";
  const resetText = resetsAt === null ? "" : status.resetLabel;

  const resume = waiting ? (
    props.onResumeAtReset &&
    (props.limit.resumeAtReset ? (
      <button type="button" className={`${button} text-amber-300`} title="Cancel the automatic resume" onClick={() => props.onResumeAtReset!(false)}>
        Resuming at reset
      </button>
    ) : (
      <button type="button" className={button} title="Continue this session once the limit resets" onClick={() => props.onResumeAtReset!(true)}>
        Resume at reset
      </button>
    ))
  ) : (
    props.onResume && (
      <button type="button" className={button} onClick={props.onResume}>
        Resume
      </button>
    )
  );

  const accounts = props.accounts ?? [];
  const onContinue = props.onContinueOnAccount;
  const continueControl =
    !onContinue || !accounts.length ? null : accounts.length === 1 ? (
      <button type="button" className={button} title={cacheWarning(accounts[0].label)} onClick={() => onContinue(accounts[0].id)}>
        Continue on {accounts[0].label}
      </button>
    ) : (
      <select
        aria-label="Continue on another account"
        className={`${button} bg-neutral-800`}
        value=""
        onChange={(e) => e.target.value && onContinue(e.target.value)}
      >
        <option value="">Continue on…</option>
        {accounts.map((a) => (
          <option key={a.id} value={a.id} title={cacheWarning(a.label)}>
            {a.label}
          </option>
        ))}
      </select>
    );

  if (props.variant === "orvo") {
    return (
      <section role="status" aria-label={title} className="rounded-lg border border-amber-400/30 bg-amber-400/5 p-3 text-sm text-neutral-100">
        <p className="font-medium">{title}</p>
        <p className="mt-1 text-neutral-300">Your conversation is saved. Choose another model or account to keep going.</p>
        {resetText && <p className="mt-1 text-xs text-neutral-400">{resetText}</p>}
        <div className="mt-2 flex flex-wrap items-center gap-2">
          {props.modelPicker}
          {resume}
        </div>
      </section>
    );
  }

  return (
    <section
      role="status"
      aria-label={title}
      className="flex flex-wrap items-center gap-2 rounded-t-lg border border-b-0 border-amber-400/30 bg-amber-400/5 px-3 py-2 text-sm text-neutral-100"
    >
      <span className="font-medium">{title}</span>
      {resetText && <span className="text-xs text-neutral-400">{resetText}</span>}
      <span className="flex-1" />
      {props.modelPicker}
      {continueControl}
      {resume}
      {props.onDismiss && (
        <button type="button" aria-label="Dismiss usage limit notice" title="Dismiss usage limit notice" className="rounded p-1 opacity-70 hover:opacity-100" onClick={props.onDismiss}>
          <X size={14} />
        </button>
      )}
    </section>
  );
}
