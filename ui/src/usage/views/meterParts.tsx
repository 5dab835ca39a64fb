// Small pieces the usage views share: the provider mark, the status dot, the
// masked e-mail, the identity line, the compact bars and the refresh-all button.

import { useEffect, useState } from "react";
import { usePreferenceValue } from "../../lib/preferences/usePreferenceValue";
import { harnessLabel } from "../../harness/types";
import { RefreshCw } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { compactBar, shortWindowTitle, type MeterSlot } from "../meters";
import { windowLabel, type UsageSnapshot, type UsageWindow } from "../snapshot";
import type { AccountIdentity, UsageStatusView } from "../store";
import "../usage.css";

export { usePreferenceValue };

export function ProviderMark({ harness, size = 14 }: { harness: string; size?: number }) {
  return (
    <span className="usage-mark" data-harness={harness} style={{ width: size, height: size, fontSize: size * 0.62 }} aria-hidden>
      {harnessLabel(harness).slice(0, 1).toUpperCase()}
    </span>
  );
}

export function StatusDot({ status, withLabel = true }: { status: UsageStatusView; withLabel?: boolean }) {
  const tip = status.detail ? `${status.label} · ${status.detail}` : status.label;
  return (
    <span className="usage-status" data-tone={status.tone}>
      <span className="usage-dot" title={tip} />
      {withLabel && (
        <span className="usage-status-label">
          {status.label}
          {status.detail && <span className="usage-status-detail"> {status.detail}</span>}
        </span>
      )}
    </span>
  );
}

export function MaskedEmail({ email }: { email: string }) {
  const mask = usePreferenceValue(prefs.maskEmails);
  const [revealed, setRevealed] = useState(false);
  useEffect(() => setRevealed(false), [mask]);
  if (!mask) return <span className="usage-email">{email}</span>;
  return (
    <button
      type="button"
      className="usage-email"
      data-masked={!revealed || undefined}
      aria-label={revealed ? "Hide email" : "Reveal email"}
      title={revealed ? "Hide email" : "Reveal email"}
      onClick={(e) => {
        e.stopPropagation();
        setRevealed(!revealed);
      }}
    >
      {email}
    </button>
  );
}

/** plan · e-mail, or the fallback when the identity has neither. */
export function IdentityLine({ identity, fallback }: { identity: AccountIdentity | null | undefined; fallback?: string }) {
  const plan = identity?.plan?.trim();
  const email = identity?.email?.trim();
  if (!plan && !email) return fallback ? <span className="usage-identity">{fallback}</span> : null;
  return (
    <span className="usage-identity">
      {plan}
      {plan && email && " · "}
      {email && <MaskedEmail email={email} />}
    </span>
  );
}

export function CompactBar({ title, window: w, now, remaining }: { title: string; window: UsageWindow; now: number; remaining: boolean }) {
  const bar = compactBar(title, w, now, remaining);
  return (
    <div className="usage-compact" title={bar.tooltip} data-compact-bar={title}>
      <div className="usage-compact-line">
        <span>
          {bar.title} · {bar.reset}
        </span>
        <span data-full={bar.full || undefined}>{bar.share}</span>
      </div>
      <div className="usage-track thin">
        <div className="usage-fill" data-tone={bar.tone} style={{ width: `${bar.fill}%` }} />
      </div>
    </div>
  );
}

const SLOTS: MeterSlot[] = ["session", "weekly", "monthly"];

/** One compact bar per window, skeletons while the first reading runs, and the extra balance. */
export function CompactLimits({ reading, now, remaining, titles = "short" }: { reading: UsageSnapshot; now: number; remaining: boolean; titles?: "short" | "length" }) {
  const windows = SLOTS.flatMap((slot) => (reading[slot] ? [{ slot, w: reading[slot]! }] : []));
  if (!windows.length && (reading.status === "idle" || reading.status === "fetching"))
    return (
      <div className="usage-compact-row" data-compact-skeleton>
        <div className="usage-skeleton" />
        <div className="usage-skeleton" />
      </div>
    );
  return (
    <div className="usage-compact-row">
      {windows.map(({ slot, w }) => (
        <CompactBar key={slot} title={titles === "short" ? shortWindowTitle(slot, w) : windowLabel(w.windowMinutes)} window={w} now={now} remaining={remaining} />
      ))}
      {!windows.length && <div className="usage-compact-spacer" />}
      {typeof reading.extraUsageBalance === "number" && (
        <span className="usage-extra" title="Extra usage balance">
          Extra ${reading.extraUsageBalance.toFixed(2)}
        </span>
      )}
    </div>
  );
}

export function RefreshAllButton({ busy, onClick, label = "Refresh usage limits" }: { busy: boolean; onClick(): void; label?: string }) {
  return (
    <button type="button" className="usage-icon-button" aria-label={label} title={label} data-refresh-all onClick={onClick}>
      <RefreshCw size={12} className={busy ? "animate-spin" : undefined} />
    </button>
  );
}
