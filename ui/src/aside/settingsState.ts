// The "Aside browser" settings section's state: the link's status, read on
// open and every 3 seconds, and the actions that run one at a time.

import { invoke } from "../bridge/core";
import type { AsideProvider } from "./providers";

export interface AsideLinkStatus {
  enabled: boolean;
  port: number;
  listening: boolean;
  status: string;
  attached: boolean;
  projectPath: string;
}

const FIELDS: [keyof AsideLinkStatus, string][] = [
  ["enabled", "boolean"],
  ["port", "integer"],
  ["listening", "boolean"],
  ["status", "string"],
  ["attached", "boolean"],
  ["projectPath", "string"],
];

export function readAsideStatus(value: unknown): AsideLinkStatus {
  if (!value || typeof value !== "object") throw new Error("Aside link status is missing");
  const record = value as Record<string, unknown>;
  for (const [key, type] of FIELDS) {
    const v = record[key];
    const ok = type === "integer" ? Number.isInteger(v) : typeof v === type;
    if (!ok) throw new Error(`Aside link status has no valid ${key}`);
  }
  return record as unknown as AsideLinkStatus;
}

export const PORT_ERROR = "Use a port from 1024 to 65535.";

/** The port typed in the field, when it is one the link takes. */
export function parsePort(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,5}$/.test(t)) return null;
  const n = Number(t);
  return n >= 1024 && n <= 65535 ? n : null;
}

export type StatusLine = { tone: "muted" | "warning" | "success"; text: string };

export function statusLine(s: AsideLinkStatus): StatusLine {
  if (!s.enabled) return { tone: "muted", text: "Off. Ask Aside can’t reach Orvex." };
  if (!s.listening) return { tone: "warning", text: s.status || "Not listening. Try another port." };
  if (!s.attached) return { tone: "warning", text: "Listening, but no Orvex window is open to answer." };
  return { tone: "success", text: `Listening on 127.0.0.1:${s.port}` };
}

export const modelCount = (providers: Record<string, AsideProvider>) => Object.values(providers).reduce((n, p) => n + p.models.length, 0);

export function addedModelsText(count: number, accounts: number): string {
  const target = accounts === 1 ? "your Aside account" : `${accounts} Aside accounts`;
  return `Added ${count} models to ${target}. Pick a model under “orvex-…” in Ask Aside.`;
}

export const PORT_SAVED = "Port saved. Use “Add models to Aside” so Aside uses it.";

export const asideLinkCalls = {
  status: async () => readAsideStatus(await invoke("aside_link_status", {})),
  configure: async (enabled: boolean, port?: number) => readAsideStatus(await invoke("aside_link_configure", port === undefined ? { enabled } : { enabled, port })),
  writeModels: async (providers: Record<string, AsideProvider>) => {
    const answer = (await invoke("aside_link_write_models", { providers })) as { accounts?: unknown } | null;
    return typeof answer?.accounts === "number" ? answer.accounts : 0;
  },
};
