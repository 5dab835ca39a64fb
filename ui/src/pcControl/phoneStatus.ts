// The paired phones' status as the share panel's "Phone" section shows it:
// reports read again defensively (the core checks them too), the line each
// phone's report becomes, and the store that loads them, takes the phones'
// reports as they come and rings a phone.

import { useEffect, useSyncExternalStore } from "react";
import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { centerAge } from "../notifications";
import { errorText } from "./client";

export type PhoneNetwork = "wifi" | "cellular" | "ethernet" | "none" | "other";

export interface PhoneReport {
  battery: number | null;
  charging: boolean | null;
  temperature: number | null;
  storageFree: number | null;
  storageTotal: number | null;
  network: PhoneNetwork | null;
}

export interface PhoneStatus {
  peer: string;
  name: string;
  at: number | null;
  stats: PhoneReport | null;
}

const MAX_SAFE = 2 ** 53 - 1;
export const STATS_INTERVAL_MS = 45_000;
export const CLOCK_INTERVAL_MS = 5_000;
export const STALE_AFTER_MS = 30_000;
export const RING_FOR_MS = 120_000;
const NETWORKS: Record<PhoneNetwork, string> = { wifi: "Wi-Fi", cellular: "Mobile data", ethernet: "Ethernet", none: "Offline", other: "Online" };

const record = (v: unknown): Record<string, unknown> => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const inRange = (v: unknown, low: number, high: number): number | null => (finite(v) && v >= low && v <= high ? v : null);

export function readPhoneReport(raw: unknown): PhoneReport | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const r = record(raw);
  const free = inRange(r.storageFree, 0, MAX_SAFE);
  const total = inRange(r.storageTotal, 0, MAX_SAFE);
  const storage = free !== null && total !== null && free <= total;
  return {
    battery: inRange(r.battery, 0, 1),
    charging: typeof r.charging === "boolean" ? r.charging : null,
    temperature: inRange(r.temperature, -40, 150),
    storageFree: storage ? free : null,
    storageTotal: storage ? total : null,
    network: typeof r.network === "string" && r.network in NETWORKS ? (r.network as PhoneNetwork) : null,
  };
}

/** One phone of a stats answer or event; null without a peer. */
export function readPhoneStatus(raw: unknown): PhoneStatus | null {
  const r = record(raw);
  if (typeof r.peer !== "string" || r.peer === "") return null;
  const name = typeof r.name === "string" && r.name.trim() !== "" ? r.name : "Phone";
  const at = inRange(r.at, 0, MAX_SAFE);
  const stats = readPhoneReport(r.stats);
  // A time and a report survive only together.
  return at !== null && stats ? { peer: r.peer, name, at, stats } : { peer: r.peer, name, at: null, stats: null };
}

/** The phones of a `mobile_pc_phone_stats` answer, keeping a shown entry that is newer. */
export function mergeStatsAnswer(shown: readonly PhoneStatus[], answer: unknown): PhoneStatus[] {
  const phones = Array.isArray(record(answer).phones) ? (record(answer).phones as unknown[]) : [];
  return phones.flatMap((raw) => {
    const next = readPhoneStatus(raw);
    if (!next) return [];
    const old = shown.find((p) => p.peer === next.peer);
    return [old && (old.at ?? 0) > (next.at ?? 0) ? old : next];
  });
}

/** An "orvex-phone-stats" event: replaces that phone's entry or adds it; one without a report changes nothing. */
export function applyStatsEvent(shown: readonly PhoneStatus[], payload: unknown): readonly PhoneStatus[] {
  const next = readPhoneStatus(payload);
  if (!next || !next.stats) return shown;
  const at = shown.findIndex((p) => p.peer === next.peer);
  if (at < 0) return [...shown, next];
  return shown.map((p, i) => (i === at ? next : p));
}

export const isStale = (phone: PhoneStatus, now: number): boolean => phone.at === null || now - phone.at > STALE_AFTER_MS;

/** The line after the phone's name: its report's parts, "Waiting for the phone…" without any, the age when stale. */
export function phoneStatusText(phone: PhoneStatus, now: number): string {
  const s = phone.stats;
  const parts: string[] = [];
  if (s) {
    if (s.battery !== null) parts.push(`${Math.round(s.battery * 100)}%${s.charging ? " · charging" : ""}`);
    if (s.temperature !== null) parts.push(`${Math.round(s.temperature)} °C`);
    if (s.storageFree !== null && s.storageTotal !== null) parts.push(`${Math.round(s.storageFree / 2 ** 30)} of ${Math.round(s.storageTotal / 2 ** 30)} GB free`);
    if (s.network !== null) parts.push(NETWORKS[s.network]);
  }
  if (!parts.length) return "Waiting for the phone…";
  const text = parts.join(" · ");
  return phone.at !== null && isStale(phone, now) ? `${text} · ${centerAge(phone.at, now)}` : text;
}

// --- the store -----------------------------------------------------------------

interface StatusState {
  phones: readonly PhoneStatus[];
  ringing: boolean;
  now: number;
}

let state: StatusState = { phones: [], ringing: false, now: Date.now() };
const listeners = new Set<() => void>();
let ringTimer: ReturnType<typeof setTimeout> | null = null;

export const phoneStatusState = (): StatusState => state;

function set(next: Partial<StatusState>): void {
  state = { ...state, ...next };
  for (const l of [...listeners]) l();
}

function subscribe(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

export async function loadPhoneStats(): Promise<void> {
  try {
    const answer = await call<unknown>("mobile_pc_phone_stats");
    set({ phones: mergeStatsAnswer(state.phones, answer) });
  } catch (error) {
    console.warn("Share: could not load phone stats", error);
  }
}

/** Starts or stops the ringing; the button falls back by itself two minutes after a start. */
export async function ringPhone(onError: (text: string) => void): Promise<void> {
  const start = !state.ringing;
  try {
    await call("mobile_pc_ring", { start });
  } catch (e) {
    onError(errorText(e));
    return;
  }
  if (ringTimer) clearTimeout(ringTimer);
  ringTimer = start ? setTimeout(() => set({ ringing: false }), RING_FOR_MS) : null;
  set({ ringing: start });
}

/** The phones and the ringing state while a view shows them: loads on mount and every 45 s, follows reports. */
export function usePhoneStatus(): StatusState {
  useEffect(() => {
    void loadPhoneStats();
    const poll = setInterval(() => void loadPhoneStats(), STATS_INTERVAL_MS);
    const clock = setInterval(() => set({ now: Date.now() }), CLOCK_INTERVAL_MS);
    const unlisten = listen<unknown>("orvex-phone-stats", (payload) => set({ phones: applyStatsEvent(state.phones, payload), now: Date.now() }));
    return () => {
      clearInterval(poll);
      clearInterval(clock);
      unlisten();
    };
  }, []);
  return useSyncExternalStore(subscribe, () => state);
}
