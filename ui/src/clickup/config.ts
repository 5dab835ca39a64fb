// The ClickUp configuration of the page (the lists the user added and the
// project the page is linked to), kept in local storage and announced to
// this window and the others; and the reading of a pasted list link.

export const CONFIG_KEY = "orvex.clickup.v1";
export const CONFIG_EVENT = "orvex:clickup-config";
export const MAX_LISTS = 10;
/** The host of ClickUp's web application, recognised in pasted list links. */
export const CLICKUP_APP_HOST = "app.clickup.com";

export interface ClickupConfig {
  projectPath: string | null;
  lists: { id: string; name: string }[];
}

const DEFAULT: ClickupConfig = { projectPath: null, lists: [] };
let lastText: string | null | undefined;
let lastConfig: ClickupConfig = DEFAULT;

export function parseClickupConfig(raw: string | null): ClickupConfig {
  if (!raw) return DEFAULT;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return DEFAULT;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return DEFAULT;
  const o = value as Record<string, unknown>;
  const lists: ClickupConfig["lists"] = [];
  for (const entry of Array.isArray(o.lists) ? o.lists : []) {
    if (lists.length >= MAX_LISTS) break;
    if (typeof entry !== "object" || entry === null) continue;
    const { id, name } = entry as Record<string, unknown>;
    if (typeof id !== "string" || !id || typeof name !== "string" || lists.some((l) => l.id === id)) continue;
    lists.push({ id, name });
  }
  return { projectPath: typeof o.projectPath === "string" && o.projectPath ? o.projectPath : null, lists };
}

export function readClickupConfig(): ClickupConfig {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(CONFIG_KEY);
  } catch {
    raw = null;
  }
  if (raw !== lastText) {
    lastText = raw;
    lastConfig = parseClickupConfig(raw);
  }
  return lastConfig;
}

export function writeClickupConfig(config: ClickupConfig): void {
  try {
    localStorage.setItem(CONFIG_KEY, JSON.stringify({ projectPath: config.projectPath, lists: config.lists.slice(0, MAX_LISTS) }));
  } catch {
    // A full or refused storage keeps the earlier configuration.
  }
  window.dispatchEvent(new Event(CONFIG_EVENT));
}

export function subscribeClickupConfig(listener: () => void): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === CONFIG_KEY) listener();
  };
  window.addEventListener(CONFIG_EVENT, listener);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(CONFIG_EVENT, listener);
    window.removeEventListener("storage", onStorage);
  };
}

/** A pasted list link or id read as a list id, or null. */
export function parseClickupListRef(input: string): string | null {
  const text = input.trim();
  if (/^\d{4,}$/.test(text)) return text;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (!/^https?:$/i.test(url.protocol)) return null;
  const host = url.hostname.toLowerCase();
  const appHost = CLICKUP_APP_HOST.toLowerCase();
  const bare = appHost.replace(/^app\./, "");
  if (host !== appHost && host !== bare) return null;
  const segments = url.pathname.split("/");
  for (let i = 0; i + 2 < segments.length; i++) {
    if (segments[i].toLowerCase() !== "v") continue;
    const kind = segments[i + 1].toLowerCase();
    const next = segments[i + 2];
    if (kind === "li") return /^\d{4,}$/.test(next) ? next : null;
    if (kind === "l") {
      const parts = next.split("-");
      const id = parts.length >= 2 ? parts[1] : next;
      return /^\d{4,}$/.test(id) ? id : null;
    }
  }
  return null;
}
