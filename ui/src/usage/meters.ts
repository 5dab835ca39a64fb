// What a usage meter shows of a reading: titles of its windows, the share a
// bar fills and the colour it takes.

import { clampPercent, DAY_MINUTES, durationLabel, MONTH_MINUTES, SESSION_MINUTES, shortResetLabel, WEEK_MINUTES, windowLabel, windowSummary, type UsageSnapshot, type UsageWindow } from "./snapshot";

export type MeterSlot = "session" | "weekly" | "monthly";

/** The short title of a window in the footer control. */
export function shortWindowTitle(slot: MeterSlot, w: UsageWindow): string {
  if (slot === "session") return w.windowMinutes === DAY_MINUTES ? "Daily" : "5h";
  return slot === "weekly" ? "Weekly" : "Monthly";
}

/** The title of a window's card in the popover. */
export function windowCardTitle(slot: MeterSlot, w: UsageWindow): string {
  if (slot === "session") return w.windowMinutes === DAY_MINUTES ? "Daily limit" : "5-hour limit";
  if (slot === "weekly" && (w.windowMinutes === WEEK_MINUTES || !w.windowMinutes)) return "Weekly limit";
  if (slot === "monthly" && (w.windowMinutes === MONTH_MINUTES || !w.windowMinutes)) return "Monthly limit";
  return `${windowLabel(w.windowMinutes || SESSION_MINUTES)} limit`;
}

/** Bars are red from 90 % used, amber from 80 %, whichever share they show. */
export function barTone(usedPercent: number): "red" | "amber" | "neutral" {
  const used = clampPercent(usedPercent);
  return used >= 90 ? "red" : used >= 80 ? "amber" : "neutral";
}

export interface MeterBar {
  slot: MeterSlot;
  title: string;
  cardTitle: string;
  /** The share the bar fills: remaining when bars show what is left, else used. */
  fill: number;
  tone: "red" | "amber" | "neutral";
  text: string;
  window: UsageWindow;
}

export function meterBars(reading: UsageSnapshot | null | undefined, remaining: boolean): MeterBar[] {
  if (!reading) return [];
  const out: MeterBar[] = [];
  for (const slot of ["session", "weekly", "monthly"] as const) {
    const w = reading[slot];
    if (!w) continue;
    const used = Math.round(clampPercent(w.usedPercent));
    out.push({
      slot,
      title: shortWindowTitle(slot, w),
      cardTitle: windowCardTitle(slot, w),
      fill: remaining ? 100 - used : used,
      tone: barTone(used),
      text: remaining ? `${100 - used}% remaining` : `${used}% used`,
      window: w,
    });
  }
  return out;
}

// --- the footer control's texts -------------------------------------------------

export type InlineMode = "all" | "shortest";

/** "{n}% used", or "{n}% left" when the inline texts give what remains. */
export function usedOrLeft(w: UsageWindow, left: boolean): string {
  const used = Math.round(clampPercent(w.usedPercent));
  return left ? `${100 - used}% left` : `${used}% used`;
}

const slotted = (reading: UsageSnapshot): { slot: MeterSlot; w: UsageWindow }[] =>
  (["session", "weekly", "monthly"] as const).flatMap((slot) => (reading[slot] ? [{ slot, w: reading[slot]! }] : []));

export interface ControlSummary {
  /** What the button reads, its parts in order. */
  parts: { title?: string; text: string; reset?: string }[];
  /** The fullest shown window's used share, for the small bar; null without windows. */
  fullest: number | null;
  tooltip: string;
}

const mentionsSignIn = (error: string | null | undefined) => !!error && /expired|sign-in/i.test(error);

/** The button of a usage control: what it reads and its tooltip. */
export function controlSummary(reading: UsageSnapshot, now: number, left: boolean, mode: InlineMode = "all"): ControlSummary {
  const windows = slotted(reading);
  const groups = reading.modelGroups ?? [];
  const tooltipOf = (ws: UsageWindow[]) => ws.map((w) => windowSummary(w, now, left)).join(" · ");
  const fallbackTip = reading.error || (reading.status === "unavailable" ? "Not connected" : reading.status === "idle" || reading.status === "fetching" ? "Loading usage…" : "Usage details");
  if (reading.status === "idle" || (reading.status === "fetching" && !windows.length && !groups.length)) return { parts: [{ text: "···" }], fullest: null, tooltip: "Loading usage…" };
  if (reading.status === "unavailable") return { parts: [{ text: "not connected" }], fullest: null, tooltip: fallbackTip };
  if (!windows.length && groups.length) {
    const parts = groups.flatMap((g) => {
      const ws = [g.session, g.weekly].filter((w): w is UsageWindow => !!w);
      if (!ws.length) return [];
      const shortest = ws.reduce((a, b) => (b.windowMinutes < a.windowMinutes ? b : a));
      return [{ title: g.name, text: usedOrLeft(shortest, left), reset: shortResetLabel(shortest, now) }];
    });
    const all = groups.flatMap((g) => [g.session, g.weekly].filter((w): w is UsageWindow => !!w));
    return { parts: parts.length ? parts : [{ text: "Model quotas" }], fullest: all.length ? Math.max(...all.map((w) => clampPercent(w.usedPercent))) : null, tooltip: tooltipOf(all) || fallbackTip };
  }
  if (!windows.length) {
    const text = reading.provider === "antigravity-cli" && reading.error ? "Usage unavailable" : mentionsSignIn(reading.error) ? "expired" : "—";
    return { parts: [{ text }], fullest: null, tooltip: fallbackTip };
  }
  const shown = mode === "shortest" ? [windows.reduce((a, b) => (b.w.windowMinutes < a.w.windowMinutes ? b : a))] : windows;
  return {
    parts: shown.map(({ slot, w }) => ({ title: shortWindowTitle(slot, w), text: usedOrLeft(w, left), reset: shortResetLabel(w, now) })),
    fullest: Math.max(...shown.map(({ w }) => clampPercent(w.usedPercent))),
    tooltip: tooltipOf(windows.map((x) => x.w)),
  };
}

/** The accessible name: "{label} usage details", the account label before " usage". */
export function controlName(label: string, accountLabel?: string): string {
  return accountLabel ? `${label} ${accountLabel} usage details` : `${label} usage details`;
}

export interface CompactBarView {
  title: string;
  reset: string;
  share: string;
  full: boolean;
  fill: number;
  tone: "red" | "amber" | "neutral";
  tooltip?: string;
}

/** A window of the accounts lists: title · reset, the share at the right and a thin bar. */
export function compactBar(title: string, w: UsageWindow, now: number, remaining: boolean): CompactBarView {
  const used = Math.round(clampPercent(w.usedPercent));
  const passed = w.resetsAt !== null && w.resetsAt <= now;
  const reset = w.resetsAt === null ? windowLabel(w.windowMinutes) : passed ? "reset due" : durationLabel(w.resetsAt - now);
  const full = !remaining && used >= 100 && !passed;
  return {
    title,
    reset,
    share: remaining ? `${100 - used}% left` : full ? "Full" : `${used}%`,
    full,
    fill: remaining ? 100 - used : used,
    tone: barTone(used),
    tooltip: w.resetsAt !== null ? `Resets ${new Date(w.resetsAt).toLocaleString()}` : undefined,
  };
}

/** "Updated just now", "Updated {m}m ago" or "Updated {h}h ago"; "Rate-limit details" when never read. */
export function updatedLabel(updatedAt: number, now: number): string {
  if (!updatedAt) return "Rate-limit details";
  const minutes = Math.floor(Math.max(0, now - updatedAt) / 60_000);
  if (minutes < 1) return "Updated just now";
  return minutes < 60 ? `Updated ${minutes}m ago` : `Updated ${Math.floor(minutes / 60)}h ago`;
}

/** Whether the popover opens on the sign-in card instead of the usage panel. */
export function needsSignIn(reading: UsageSnapshot): boolean {
  if (reading.session || reading.weekly || reading.monthly) return false;
  if (reading.status === "unavailable") return true;
  return reading.status === "error" && !!reading.error && /expired|sign-in|not signed in|not connected|authentication/i.test(reading.error);
}
