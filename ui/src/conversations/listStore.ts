// The conversation list of Claude Code and Codex: one store per list, paging
// every account of a provider at once and merging their pages into the rows
// a view shows. Answers of an older refresh are dropped; a failed refresh
// keeps the rows already shown.

import { providerSessions, type ConversationPage, type NativeProvider, type ProviderConversation } from "../providerSessions";

export const PROVIDERS: readonly NativeProvider[] = ["claude", "codex"];
export const PAGE_STEP = 10;
const REQUEST_MAX = 500;
export const PAGING_STUCK = "Provider conversation paging did not advance";

export const providerName = (p: NativeProvider): string => (p === "claude" ? "Claude" : "Codex");

export type ListStatus = "idle" | "loading" | "ready" | "error";

export interface ListSnapshot {
  status: ListStatus;
  rows: ProviderConversation[];
  diagnostics: string[];
  error: string | null;
  hasMore: boolean;
  loadingMore: boolean;
  refreshing: boolean;
}

export const IDLE: ListSnapshot = Object.freeze({ status: "idle", rows: [], diagnostics: [], error: null, hasMore: false, loadingMore: false, refreshing: false }) as ListSnapshot;

export type PageReader = (provider: NativeProvider, accountId: string, includeArchived: boolean, limit: number, offset: number) => Promise<ConversationPage>;

export interface ListSources {
  accountsOf(provider: NativeProvider): string[];
  readPage: PageReader;
  labelOf?(provider: NativeProvider, accountId: string): string | undefined;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const collator = new Intl.Collator();

/** Rows of several pages as one list: one per key (the later of equal times wins), newest first. */
export function mergeRows(...lists: readonly (readonly ProviderConversation[])[]): ProviderConversation[] {
  const byKey = new Map<string, ProviderConversation>();
  for (const list of lists) {
    for (const row of list) {
      const had = byKey.get(row.key);
      if (!had || row.updatedAt >= had.updatedAt) byKey.set(row.key, row);
    }
  }
  return [...byKey.values()].sort((a, b) => b.updatedAt - a.updatedAt || collator.compare(a.key, b.key));
}

/** The reader both places use: a search whenever a query or project is given, else the plain listing. */
export function pageReader(search?: { query?: string; projectCwd?: string }, commands: Pick<typeof providerSessions, "list" | "find"> = providerSessions): PageReader {
  return (provider, accountId = "default", includeArchived = false, limit = PAGE_STEP, offset = 0) =>
    search && (search.query !== undefined || search.projectCwd !== undefined)
      ? commands.find(provider, accountId, { includeArchived, limit, offset, query: search.query ?? "", projectCwd: search.projectCwd ?? "" })
      : commands.list(provider, accountId, includeArchived, limit, offset);
}

/** Up to `limit` rows from `offset`, in requests of at most 500. */
export async function readExpandedPage(read: PageReader, provider: NativeProvider, accountId: string, includeArchived: boolean, limit: number, offset: number): Promise<ConversationPage> {
  const conversations: ProviderConversation[] = [];
  const diagnostics: string[] = [];
  let at = offset;
  for (;;) {
    const page = await read(provider, accountId, includeArchived, Math.min(REQUEST_MAX, limit - at), at);
    conversations.push(...page.conversations);
    diagnostics.push(...page.diagnostics);
    const next = page.nextOffset;
    if (limit <= REQUEST_MAX || next === null || next >= limit) return { conversations, diagnostics, nextOffset: next };
    if (next <= at) throw new Error(PAGING_STUCK);
    at = next;
  }
}

interface ProviderState {
  snapshot: ListSnapshot;
  generation: number;
  cursors: Map<string, number | null>;
  loaded: ProviderConversation[];
  visible: number;
}

const fresh = (): ProviderState => ({ snapshot: IDLE, generation: 0, cursors: new Map(), loaded: [], visible: PAGE_STEP });
const unique = (items: readonly string[]) => [...new Set(items)];

export function createConversationListStore(sources: ListSources) {
  const states = new Map<NativeProvider, ProviderState>(PROVIDERS.map((p) => [p, fresh()]));
  let enabled = new Set<NativeProvider>();
  let includeArchived = false;
  const listeners = new Set<() => void>();
  const state = (p: NativeProvider) => states.get(p)!;
  const emit = () => {
    for (const l of [...listeners]) l();
  };
  const show = (p: NativeProvider, next: Partial<ListSnapshot>) => {
    const s = state(p);
    s.snapshot = { ...s.snapshot, ...next };
    emit();
  };
  const accounts = (p: NativeProvider) => {
    const ids = unique(sources.accountsOf(p));
    return ids.length ? ids : ["default"];
  };
  const hasMore = (s: ProviderState) => s.loaded.length > s.visible || [...s.cursors.values()].some((c) => c !== null);
  const failure = (p: NativeProvider, accountId: string, count: number, e: unknown) => {
    const label = count > 1 ? sources.labelOf?.(p, accountId) : undefined;
    return label ? `${label}: ${errorText(e)}` : errorText(e);
  };

  async function refresh(p: NativeProvider, quiet = false): Promise<void> {
    if (!enabled.has(p)) return;
    const s = state(p);
    const generation = ++s.generation;
    const wasReady = s.snapshot.status === "ready";
    const isQuiet = quiet || wasReady;
    show(p, { status: wasReady ? "ready" : "loading", refreshing: wasReady, loadingMore: false, ...(isQuiet ? {} : { error: null }) });
    const ids = accounts(p);
    const limit = s.visible;
    const results = await Promise.allSettled(ids.map((id) => readExpandedPage(sources.readPage, p, id, includeArchived, limit, 0)));
    if (s.generation !== generation) return;
    const pages: ProviderConversation[][] = [];
    const diagnostics: string[] = [];
    const failures: string[] = [];
    results.forEach((r, i) => {
      if (r.status === "fulfilled") {
        pages.push(r.value.conversations);
        diagnostics.push(...r.value.diagnostics);
        s.cursors.set(ids[i], r.value.nextOffset);
      } else {
        s.cursors.set(ids[i], null);
        failures.push(failure(p, ids[i], ids.length, r.reason));
      }
    });
    for (const id of [...s.cursors.keys()]) if (!ids.includes(id)) s.cursors.delete(id);
    if (failures.length === ids.length) {
      show(p, { status: wasReady ? "ready" : "error", error: failures.join("\n"), refreshing: false });
      return;
    }
    s.loaded = mergeRows(...pages);
    show(p, {
      status: "ready",
      rows: s.loaded.slice(0, s.visible),
      diagnostics: unique([...diagnostics, ...failures]),
      error: null,
      hasMore: hasMore(s),
      loadingMore: false,
      refreshing: false,
    });
  }

  async function loadMore(p: NativeProvider): Promise<void> {
    const s = state(p);
    const snap = s.snapshot;
    if (!enabled.has(p) || snap.status !== "ready" || snap.refreshing || snap.loadingMore || !snap.hasMore) return;
    const generation = s.generation;
    const limit = s.visible + PAGE_STEP;
    const due = [...s.cursors.entries()].filter((e): e is [string, number] => e[1] !== null && e[1] < limit);
    show(p, { loadingMore: true });
    const results = await Promise.allSettled(due.map(([id, offset]) => sources.readPage(p, id, includeArchived, PAGE_STEP, offset)));
    if (s.generation !== generation) return;
    const pages: ProviderConversation[][] = [];
    const diagnostics: string[] = [];
    let error: string | null = null;
    results.forEach((r, i) => {
      const id = due[i][0];
      if (r.status === "fulfilled") {
        pages.push(r.value.conversations);
        diagnostics.push(...r.value.diagnostics);
        s.cursors.set(id, r.value.nextOffset);
      } else error = error ?? failure(p, id, accounts(p).length, r.reason);
    });
    if (!error) s.visible = limit;
    s.loaded = mergeRows(s.loaded, ...pages);
    show(p, {
      rows: s.loaded.slice(0, s.visible),
      diagnostics: unique([...s.snapshot.diagnostics, ...diagnostics]),
      error,
      hasMore: hasMore(s),
      loadingMore: false,
    });
  }

  function setProviders(list: readonly NativeProvider[]): void {
    const next = new Set(list);
    const joined = [...next].filter((p) => !enabled.has(p));
    for (const p of enabled) {
      if (next.has(p)) continue;
      const s = state(p);
      states.set(p, { ...fresh(), generation: s.generation + 1 });
    }
    const left = [...enabled].some((p) => !next.has(p));
    enabled = next;
    if (left) emit();
    for (const p of joined) void refresh(p);
  }

  function setIncludeArchived(flag: boolean): void {
    if (flag === includeArchived) return;
    includeArchived = flag;
    emit();
    for (const p of enabled) {
      state(p).visible = PAGE_STEP;
      void refresh(p, true);
    }
  }

  /** The row changed at once after an archive action; gives what to restore when the action fails. */
  function setArchivedLocally(key: string, archived: boolean): { provider: NativeProvider; row: ProviderConversation } | null {
    for (const p of PROVIDERS) {
      const s = state(p);
      const row = s.snapshot.rows.find((r) => r.key === key);
      if (!row) continue;
      s.loaded = archived && !includeArchived ? s.loaded.filter((r) => r.key !== key) : s.loaded.map((r) => (r.key === key ? { ...r, archived } : r));
      show(p, { rows: s.loaded.slice(0, s.visible), hasMore: hasMore(s) });
      return { provider: p, row };
    }
    return null;
  }

  function restoreRow(p: NativeProvider, row: ProviderConversation): void {
    const s = state(p);
    s.loaded = mergeRows(s.loaded.filter((r) => r.key !== row.key), [row]);
    show(p, { rows: s.loaded.slice(0, s.visible), hasMore: hasMore(s) });
  }

  function linkSession(key: string, sessionId: string): void {
    for (const p of PROVIDERS) {
      const s = state(p);
      if (!s.loaded.some((r) => r.key === key)) continue;
      s.loaded = s.loaded.map((r) => (r.key === key ? { ...r, orvexSessionId: sessionId } : r));
      show(p, { rows: s.loaded.slice(0, s.visible) });
    }
  }

  return {
    snapshot: (p: NativeProvider): ListSnapshot => state(p).snapshot,
    includeArchived: () => includeArchived,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setProviders,
    setIncludeArchived,
    refresh,
    loadMore,
    setArchivedLocally,
    restoreRow,
    linkSession,
  };
}

export type ConversationListStore = ReturnType<typeof createConversationListStore>;
