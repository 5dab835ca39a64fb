// The MCP servers a project can use: one discovery per project folder shared
// by every caller (with Claude Code's own listing for connection states),
// which of them a composer's agent tool can use for a message, and the tags
// that name them in the message's text.

import { call } from "../lib/bridgeCall";
import { errorMessage } from "../harness/errors";
import { str } from "../harness/pick";

export interface McpServerEntry {
  provider: string;
  name: string;
  scope: string;
  configPath: string;
  transport: string;
  enabled: boolean;
}

export interface McpServerRow extends McpServerEntry {
  status: string;
}

export interface McpSnapshot {
  servers: McpServerRow[];
  error: string;
  claudeError: string;
}

export const MCP_PROVIDER_LABELS: Record<string, string> = {
  claude: "Claude Code",
  claude_desktop: "Claude Desktop",
  codex: "Codex",
  cursor: "Cursor",
  opencode: "OpenCode",
  "antigravity-cli": "Antigravity CLI",
};
export const providerLabel = (id: string) => MCP_PROVIDER_LABELS[id] ?? id;
export const OPEN_MCP_SETTINGS_EVENT = "orvex:open-mcp-settings";

interface FolderCache {
  snapshot?: McpSnapshot;
  request?: Promise<McpSnapshot>;
  claudeCheck?: Promise<void>;
  listeners: Set<(s: McpSnapshot) => void>;
}
const folders = new Map<string, FolderCache>();
const cacheOf = (folder: string) => {
  let c = folders.get(folder);
  if (!c) folders.set(folder, (c = { listeners: new Set() }));
  return c;
};
const publish = (c: FolderCache, s: McpSnapshot) => {
  c.snapshot = s;
  for (const l of [...c.listeners]) l(s);
};

function readEntry(raw: unknown): McpServerRow | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (!str(r.name) || !str(r.provider)) return null;
  const enabled = r.enabled !== false;
  return { provider: str(r.provider), name: str(r.name), scope: str(r.scope), configPath: str(r.configPath), transport: str(r.transport), enabled, status: enabled ? "Configured" : "Disabled" };
}

/** The statuses Claude Code's listing gives its servers, by name ("name: … - Connected"). */
export function claudeStatuses(listing: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const line of listing.split(/\r?\n/)) {
    const m = /^([A-Za-z0-9_-]+):\s+(.*)$/.exec(line);
    if (!m) continue;
    const parts = m[2].split(/ - | — /);
    out.set(m[1], parts[parts.length - 1].trim());
  }
  return out;
}

function withClaudeStatuses(rows: readonly McpServerRow[], statuses: Map<string, string>): McpServerRow[] {
  const next = rows.map((r) => (r.provider === "claude" && r.enabled ? { ...r, status: statuses.get(r.name) ?? "Configured" } : r));
  for (const [name, status] of statuses) {
    if (!rows.some((r) => r.provider === "claude" && r.name === name)) next.push({ provider: "claude", name, scope: "local", configPath: "", transport: "", enabled: true, status });
  }
  return next;
}

/** The folder's servers: one discovery shared by every caller unless `force`; Claude's states follow through `subscribeMcpServers`. */
export async function loadMcpServers(folder: string, force = false, options: { claudeHealth?: boolean } = {}): Promise<McpSnapshot> {
  const c = cacheOf(folder);
  if (!c.request || force) {
    const request: Promise<McpSnapshot> = call("mcp_discover", { cwd: folder }).then(
      (list) => ({ servers: (Array.isArray(list) ? list : []).map(readEntry).filter((r): r is McpServerRow => !!r), error: "", claudeError: "" }),
      (error: unknown) => ({ servers: [], error: errorMessage(error) || "MCP servers could not be discovered", claudeError: "" }),
    );
    c.request = request;
    c.claudeCheck = undefined;
    void request.then((s) => {
      if (c.request === request) publish(c, s);
    });
  }
  const request = c.request;
  const result = await request;
  if (options.claudeHealth !== false && !result.error && c.request === request && !c.claudeCheck) {
    c.claudeCheck = call("claude_mcp_list", { cwd: folder }).then(
      (listing) => {
        if (c.request !== request) return;
        const base = c.snapshot ?? result;
        publish(c, { ...base, servers: withClaudeStatuses(base.servers, claudeStatuses(str(listing))), claudeError: "" });
      },
      (error: unknown) => {
        if (c.request === request) publish(c, { ...(c.snapshot ?? result), claudeError: errorMessage(error) });
      },
    );
  }
  return c.snapshot ?? result;
}

export const cachedMcpServers = (folder: string): McpSnapshot | undefined => folders.get(folder)?.snapshot;

export function subscribeMcpServers(folder: string, listener: (s: McpSnapshot) => void): () => void {
  const c = cacheOf(folder);
  c.listeners.add(listener);
  return () => c.listeners.delete(listener);
}

export function clearMcpServerCache(): void {
  for (const c of folders.values()) {
    c.snapshot = undefined;
    c.request = undefined;
    c.claudeCheck = undefined;
  }
}

// ---- the picker ----------------------------------------------------------------

export type McpAvailability = "available" | "authentication" | "unavailable";
export interface McpChoice {
  row: McpServerRow;
  availability: McpAvailability;
  detail: string;
}

const NEEDS_AUTH = /auth|sign[\s-]?in|log[\s-]?in|unauthori[sz]ed/i;
const UNREACHABLE = /failed|error|offline|unreachable|disconnected/i;
const RANK: Record<McpAvailability, number> = { available: 0, authentication: 1, unavailable: 2 };

/** The servers a search keeps, with what the composer's agent tool can do with each, available first. */
export function mcpChoices(rows: readonly McpServerRow[], search: string, harness: string): McpChoice[] {
  const needle = search.trim().toLowerCase();
  return rows
    .filter((r) => `${r.name} ${providerLabel(r.provider)} ${r.scope}`.toLowerCase().includes(needle))
    .map((row): McpChoice => {
      const same = row.provider === harness;
      const status = row.provider === "claude" ? row.status : "";
      const unreachable = same && UNREACHABLE.test(status);
      if (!same) return { row, availability: "unavailable", detail: "Different provider" };
      if (!row.enabled) return { row, availability: "unavailable", detail: "Disabled in provider configuration" };
      if (unreachable) return { row, availability: "unavailable", detail: "Connection unavailable" };
      return { row, availability: NEEDS_AUTH.test(status) ? "authentication" : "available", detail: "Configured for this provider" };
    })
    .sort((a, b) => RANK[a.availability] - RANK[b.availability] || a.row.name.localeCompare(b.row.name) || a.row.provider.localeCompare(b.row.provider));
}

// ---- tags ---------------------------------------------------------------------

export interface McpServerTag {
  server: McpServerRow;
  token: string;
}

const sameServer = (a: McpServerEntry, b: McpServerEntry) => a.provider === b.provider && a.name === b.name && a.scope === b.scope && a.configPath === b.configPath;

/** The tag of a picked server: the existing one, or the first free of "@mcp/name", "@mcp/provider/name", "@mcp/provider/scope/name" (then "-2", "-3" …). */
export function tagFor(tags: readonly McpServerTag[], server: McpServerRow): { tag: McpServerTag; isNew: boolean } {
  const existing = tags.find((t) => sameServer(t.server, server));
  if (existing) return { tag: existing, isNew: false };
  const used = new Set(tags.map((t) => t.token));
  const last = `@mcp/${server.provider}/${server.scope}/${server.name}`;
  let token = [`@mcp/${server.name}`, `@mcp/${server.provider}/${server.name}`, last].find((t) => !used.has(t));
  for (let n = 2; !token; n++) if (!used.has(`${last}-${n}`)) token = `${last}-${n}`;
  return { tag: { server, token }, isNew: true };
}

const BEFORE = /[\s([{]/;
const AFTER = /[\s)\]}.!?;,]/;

/** The tags that stand in the text as words, in tag order. */
export function tagsInText(text: string, tags: readonly McpServerTag[]): McpServerTag[] {
  const found = new Set<McpServerTag>();
  let at = 0;
  while (at <= text.length) {
    let best: { tag: McpServerTag; index: number } | null = null;
    for (const tag of tags) {
      let i = text.indexOf(tag.token, at);
      while (i >= 0) {
        const before = i === 0 || BEFORE.test(text[i - 1]);
        const end = i + tag.token.length;
        const after = end === text.length || AFTER.test(text[end]);
        if (before && after) break;
        i = text.indexOf(tag.token, i + 1);
      }
      if (i >= 0 && (!best || i < best.index || (i === best.index && tag.token.length > best.tag.token.length))) best = { tag, index: i };
    }
    if (!best) break;
    found.add(best.tag);
    at = best.index + best.tag.token.length;
  }
  return tags.filter((t) => found.has(t));
}

/** The text with the token put in at `caret`, a blank on either side where needed; and the caret after it. */
export function insertTagToken(text: string, caret: number, token: string): { text: string; caret: number } {
  const at = Math.max(0, Math.min(caret, text.length));
  const before = text.slice(0, at);
  const after = text.slice(at);
  const lead = before === "" || /\s$/.test(before) ? "" : " ";
  const trail = /^\s/.test(after) ? "" : " ";
  const inserted = `${lead}${token}${trail}`;
  return { text: before + inserted + after, caret: at + inserted.length };
}
