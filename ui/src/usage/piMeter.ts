// The Pi session's meter: which subscription its model runs on, and the
// reading Pi reports for it.

import { invoke } from "../bridge/core";
import { errorUsage, idleUsage, unavailableUsage, type UsageSnapshot, type UsageWindow } from "./snapshot";

export type PiProvider = "anthropic" | "openai-codex";

export const PI_PROVIDERS: Record<PiProvider, { label: string; usage: string }> = {
  anthropic: { label: "Pi · Anthropic", usage: "claude" },
  "openai-codex": { label: "Pi · OpenAI Codex", usage: "codex" },
};

/** The supported provider of a "pi:provider/model" id, or why there is none. */
export function piUsageProvider(modelId: string | null | undefined): { provider: PiProvider } | { reason: string } {
  const id = modelId ?? "";
  if (!id || id === "pi:default" || !id.startsWith("pi:") || !id.includes("/")) return { reason: "Send a message so Pi can report its configured provider." };
  const provider = id.slice(3, id.indexOf("/"));
  return provider === "anthropic" || provider === "openai-codex" ? { provider } : { reason: "Subscription usage is not supported for this Pi provider." };
}

const UNEXPECTED = "Pi usage response was unexpected. Try refreshing.";

function piWindow(v: unknown): UsageWindow | null | undefined {
  if (v === null || v === undefined) return null;
  if (typeof v !== "object") return undefined;
  const o = v as Record<string, unknown>;
  const used = o.usedPercent;
  const minutes = o.windowMinutes;
  const resets = o.resetsAt ?? null;
  if (typeof used !== "number" || !Number.isFinite(used) || used < 0 || used > 100) return undefined;
  if (typeof minutes !== "number" || !Number.isInteger(minutes) || minutes <= 0) return undefined;
  if (resets !== null && (typeof resets !== "number" || !Number.isInteger(resets) || resets < 0)) return undefined;
  return { usedPercent: used, windowMinutes: minutes, resetsAt: resets as number | null };
}

/** Turns Pi's answer into a reading of the Claude or Codex kind. */
export function piReading(provider: PiProvider, answer: unknown, now = Date.now()): UsageSnapshot {
  const kind = PI_PROVIDERS[provider].usage;
  const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const message = typeof a.message === "string" && a.message ? a.message : null;
  if (a.status === "unavailable" && message) return unavailableUsage(kind, message, now);
  if (a.status === "error" && message) return errorUsage(kind, message, null, now);
  const windows = a.status === "ok" && a.windows && typeof a.windows === "object" ? (a.windows as Record<string, unknown>) : null;
  const session = windows ? piWindow(windows.session) : undefined;
  const weekly = windows ? piWindow(windows.weekly) : undefined;
  if (session === undefined || weekly === undefined || (!session && !weekly)) return errorUsage(kind, UNEXPECTED, null, now);
  return { ...idleUsage(kind), session, weekly, updatedAt: now, status: "ok" };
}

export async function fetchPiUsage(provider: PiProvider): Promise<UsageSnapshot> {
  try {
    return piReading(provider, await invoke("fetch_pi_usage", { provider }));
  } catch {
    return errorUsage(PI_PROVIDERS[provider].usage, "Could not fetch Pi usage. Try refreshing.");
  }
}
