// The "MCP" settings section's state: the servers of the chosen project from
// the shared discovery cache, the provider filter, the per-row switches
// (remembered while they save, with each row's own error), sign-in, removal,
// "Show config" and the add dialog. Views read it and call its actions.

import { call } from "../lib/bridgeCall";
import { showDialog } from "../lib/dialog";
import { revealItemInDir } from "../lib/drag/opener";
import { errorMessage } from "../harness/errors";
import { clearClaudeDeniedServersCache } from "../adapters/claude/claudeDeniedServers";
import { cachedMcpServers, clearMcpServerCache, loadMcpServers, subscribeMcpServers, type McpServerRow, type McpSnapshot } from "../mcp";

/** The providers the section knows, in order, with the scopes offered when adding (first = default). */
export const MCP_PROVIDERS: readonly { id: string; scopes: readonly string[] }[] = [
  { id: "claude", scopes: ["local", "project", "user"] },
  { id: "claude_desktop", scopes: ["user"] },
  { id: "codex", scopes: ["user"] },
  { id: "cursor", scopes: ["project", "user"] },
  { id: "opencode", scopes: ["project", "user"] },
  { id: "antigravity-cli", scopes: ["project", "user"] },
];
const SWITCHABLE = new Set(["claude", "codex", "opencode", "antigravity-cli"]);
const NO_SIGN_IN_TRANSPORTS = new Set(["stdio", "local", "ws"]);

export const rowKey = (r: McpServerRow) => JSON.stringify([r.provider, r.scope, r.configPath, r.name]);
export const canSwitch = (r: McpServerRow) => r.configPath !== "" && SWITCHABLE.has(r.provider);
export const offersSignIn = (r: McpServerRow) =>
  r.provider !== "claude_desktop" && r.provider !== "antigravity-cli" && r.transport !== "" && !NO_SIGN_IN_TRANSPORTS.has(r.transport);
export const scopesOf = (provider: string) => MCP_PROVIDERS.find((p) => p.id === provider)?.scopes ?? ["user"];

export type McpFilter = "all" | string;

/** The filter buttons: "All" and each offered provider with its row count. */
export function filterCounts(rows: readonly McpServerRow[], showAll: boolean): { id: McpFilter; count: number }[] {
  const count = (id: string) => rows.filter((r) => r.provider === id).length;
  const providers = MCP_PROVIDERS.map((p) => ({ id: p.id, count: count(p.id) })).filter((p) => showAll || p.count > 0);
  return [{ id: "all", count: rows.length }, ...providers];
}

export interface AddDialogState {
  provider: string;
  scope: string;
  name: string;
  config: string;
  error: string;
  adding: boolean;
}

export interface McpSectionState {
  folder: string;
  rows: McpServerRow[];
  error: string;
  claudeError: string;
  loading: boolean;
  filter: McpFilter;
  showAll: boolean;
  /** Switch values remembered while they save (and until the reload after). */
  switching: Readonly<Record<string, { enabled: boolean; pending: boolean }>>;
  rowErrors: Readonly<Record<string, string>>;
  removalScopes: Readonly<Record<string, string>>;
  /** The row a sign-in or removal works on ("" for none). */
  busy: string | null;
  add: AddDialogState | null;
}

export interface McpSection {
  get(): McpSectionState;
  subscribe(listener: () => void): () => void;
  setFolder(folder: string): void;
  reload(force?: boolean, quiet?: boolean): Promise<void>;
  setFilter(filter: McpFilter): void;
  setShowAll(showAll: boolean): void;
  toggle(row: McpServerRow, enabled: boolean): Promise<void>;
  signIn(row: McpServerRow): Promise<void>;
  setRemovalScope(row: McpServerRow, scope: string): void;
  remove(row: McpServerRow): Promise<void>;
  showConfig(row: McpServerRow): Promise<void>;
  openAdd(): void;
  editAdd(change: Partial<Pick<AddDialogState, "provider" | "scope" | "name" | "config">>): void;
  closeAdd(): void;
  submitAdd(): Promise<void>;
  /** Ends the section's subscriptions; running reloads no longer apply. */
  dispose(): void;
}

/** The visible rows: the switch shown as remembered while it saves. */
export function shownRows(s: McpSectionState): { row: McpServerRow; enabled: boolean; pending: boolean; error: string }[] {
  return s.rows
    .filter((r) => s.filter === "all" || r.provider === s.filter)
    .map((row) => {
      const key = rowKey(row);
      const remembered = s.switching[key];
      return { row, enabled: remembered ? remembered.enabled : row.enabled, pending: !!remembered?.pending, error: s.rowErrors[key] ?? "" };
    });
}

export function createMcpSection(initialFolder: string): McpSection {
  let state: McpSectionState = {
    folder: initialFolder,
    rows: [],
    error: "",
    claudeError: "",
    loading: true,
    filter: "all",
    showAll: false,
    switching: {},
    rowErrors: {},
    removalScopes: {},
    busy: null,
    add: null,
  };
  const listeners = new Set<() => void>();
  let generation = 0;
  let unsubscribe: () => void = () => {};
  let disposed = false;

  const set = (change: Partial<McpSectionState>) => {
    state = { ...state, ...change };
    const offered = filterCounts(state.rows, state.showAll).map((f) => f.id);
    if (!offered.includes(state.filter)) state = { ...state, filter: "all" };
    for (const l of [...listeners]) l();
  };
  const apply = (s: McpSnapshot) => set({ rows: s.servers, error: s.error, claudeError: s.claudeError, loading: false });
  const watch = (folder: string) => {
    unsubscribe();
    unsubscribe = subscribeMcpServers(folder, (s) => {
      if (!disposed && state.folder === folder) apply(s);
    });
  };

  const reload = async (force = true, quiet = false) => {
    const mine = ++generation;
    const folder = state.folder;
    const cached = cachedMcpServers(folder);
    if (!force && cached) apply(cached);
    if (!quiet && (force || !cached)) set({ loading: true });
    const snapshot = await loadMcpServers(folder, force);
    if (mine !== generation || disposed) return;
    apply(snapshot);
  };

  const exclusive = async (row: McpServerRow, work: () => Promise<unknown>) => {
    if (state.busy !== null) return;
    set({ busy: rowKey(row), error: "" });
    try {
      await work();
      await reload(true);
    } catch (e) {
      set({ error: errorMessage(e) });
    } finally {
      set({ busy: null });
    }
  };

  const forget = (record: Readonly<Record<string, unknown>>, key: string) => {
    const next = { ...record };
    delete next[key];
    return next;
  };

  const section: McpSection = {
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setFolder(folder) {
      generation++;
      const cached = cachedMcpServers(folder);
      set({ folder, switching: {}, rowErrors: {}, removalScopes: {}, rows: cached?.servers ?? [], error: cached?.error ?? "", claudeError: cached?.claudeError ?? "", loading: !cached });
      watch(folder);
      void reload(false);
    },
    reload,
    setFilter: (filter) => set({ filter }),
    setShowAll: (showAll) => set({ showAll }),
    async toggle(row, enabled) {
      if (!canSwitch(row)) return;
      const key = rowKey(row);
      if (state.switching[key]?.pending) return;
      set({ switching: { ...state.switching, [key]: { enabled, pending: true } }, rowErrors: forget(state.rowErrors, key) as Record<string, string> });
      try {
        await call("mcp_set_enabled", { cwd: state.folder, provider: row.provider, scope: row.scope, configPath: row.configPath, name: row.name, enabled });
      } catch (e) {
        set({ switching: forget(state.switching, key) as McpSectionState["switching"], rowErrors: { ...state.rowErrors, [key]: errorMessage(e) } });
        return;
      }
      set({ switching: { ...state.switching, [key]: { enabled, pending: false } } });
      clearMcpServerCache();
      clearClaudeDeniedServersCache();
      await reload(true, true);
      set({ switching: forget(state.switching, key) as McpSectionState["switching"] });
    },
    signIn: (row) => exclusive(row, () => call("mcp_provider_login", { cwd: state.folder, provider: row.provider, name: row.name })),
    setRemovalScope: (row, scope) => set({ removalScopes: { ...state.removalScopes, [rowKey(row)]: scope } }),
    async remove(row) {
      if (row.provider !== "claude" || state.busy !== null) return;
      const scope = row.configPath ? row.scope : (state.removalScopes[rowKey(row)] ?? "local");
      const yes = await showDialog({ message: `Remove ${row.name} from ${scope} scope?`, title: "Remove MCP server", kind: "warning", confirmLabel: "Remove" });
      if (!yes) return;
      await exclusive(row, () => call("claude_mcp_remove", { cwd: state.folder, name: row.name, scope, configPath: row.configPath || null }));
    },
    async showConfig(row) {
      try {
        await revealItemInDir(row.configPath);
      } catch (e) {
        set({ error: errorMessage(e) });
      }
    },
    openAdd() {
      const provider = state.filter === "all" ? "claude" : state.filter;
      set({ add: { provider, scope: scopesOf(provider)[0], name: "", config: "", error: "", adding: false } });
    },
    editAdd(change) {
      if (!state.add) return;
      const next = { ...state.add, ...change };
      if (change.provider && change.provider !== state.add.provider) next.scope = scopesOf(change.provider)[0];
      set({ add: next });
    },
    closeAdd: () => set({ add: null }),
    async submitAdd() {
      const add = state.add;
      if (!add || add.adding) return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(add.config);
      } catch (e) {
        return set({ add: { ...add, error: String(e) } });
      }
      if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return set({ add: { ...add, error: "Configuration must be a JSON object" } });
      set({ add: { ...add, adding: true, error: "" } });
      try {
        await call("mcp_add", { cwd: state.folder, provider: add.provider, scope: add.scope, name: add.name.trim(), config: add.config });
      } catch (e) {
        if (state.add) set({ add: { ...state.add, adding: false, error: errorMessage(e) } });
        return;
      }
      await reload(true);
      set({ add: null });
    },
    dispose() {
      disposed = true;
      generation++;
      unsubscribe();
      listeners.clear();
    },
  };
  watch(initialFolder);
  const cached = cachedMcpServers(initialFolder);
  if (cached) apply(cached);
  return section;
}
