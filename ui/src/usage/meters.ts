// What a usage meter shows of a reading: titles of its windows, the share a
// bar fills and the colour it takes.

import { clampPercent, DAY_MINUTES, MONTH_MINUTES, SESSION_MINUTES, WEEK_MINUTES, windowLabel, type UsageSnapshot, type UsageWindow } from "./snapshot";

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
