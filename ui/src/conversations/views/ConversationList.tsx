// One provider's conversation list: header with the filter and refresh, the
// banners, diagnostics, its cloud tasks and the rows. The cloud-only form
// shows the provider's cloud tasks alone.

import { useState } from "react";
import { Archive, Bot, ChevronDown, ChevronRight, Cloud, ListFilter, MoreHorizontal, RefreshCw, RemoteControl } from "../../lib/icons";
import { Menu, type MenuEntry } from "../../sidebar";
import { projectName } from "../../lib/paths";
import type { NativeProvider, ProviderConversation } from "../../providerSessions";
import type { CloudSession } from "../../cloudTasks";
import { providerName, type ListSnapshot } from "../listStore";
import { cacheNote, type AccountEntry } from "../otherAccount";
import "../conversations.css";

export const rowTitle = (row: ProviderConversation) => row.title.trim() || "Untitled conversation";
export const itemsNotRead = (n: number) => (n === 1 ? "1 item could not be read" : `${n} items could not be read`);

export interface CloudPart {
  records: readonly CloudSession[];
  error?: string;
  refreshing: boolean;
  onRetry(): void;
  onOpen(record: CloudSession): void;
}

export interface ConversationListProps {
  provider: NativeProvider;
  snapshot: ListSnapshot;
  includeArchived: boolean;
  onIncludeArchived(flag: boolean): void;
  onRefresh(): void;
  onLoadMore(): void;
  onOpen(row: ProviderConversation): void;
  onArchive(row: ProviderConversation, archived: boolean): void;
  /** The other Claude accounts a row can resume on. */
  resumeTargets?(row: ProviderConversation): readonly AccountEntry[];
  onResumeOn?(row: ProviderConversation, account: AccountEntry): void;
  activeSessionId?: string;
  openingKey?: string | null;
  /** The Remote Control badge of a Claude row's chat, if any. */
  badgeOf?(row: ProviderConversation): string | undefined;
  actionError?: string | null;
  onDismissError?(): void;
  cloud?: CloudPart;
  cloudOnly?: boolean;
  /** An action runs: the list takes no input. */
  inert?: boolean;
}

const when = (seconds: number) => {
  if (!seconds) return "";
  const d = new Date(seconds * 1000);
  const days = Math.floor((Date.now() - d.getTime()) / 86_400_000);
  if (days < 1) return d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
  if (days < 7) return `${days}d`;
  return d.toLocaleDateString();
};

export function ConversationList(p: ConversationListProps) {
  const name = providerName(p.provider);
  const s = p.snapshot;
  const [filterAt, setFilterAt] = useState<Element | null>(null);
  const [menu, setMenu] = useState<{ row: ProviderConversation; at: { x: number; y: number } | Element } | null>(null);
  const [showDiagnostics, setShowDiagnostics] = useState(false);
  const cloudRefreshing = !!p.cloud?.refreshing;
  const busy = s.refreshing || s.loadingMore || s.status === "loading" || cloudRefreshing;
  const title = p.cloudOnly ? `${name} cloud sessions` : `${name} conversations`;
  const refreshTitle = p.cloudOnly ? `Refresh ${name} cloud sessions` : `Refresh ${name} conversations and cloud tasks`;

  const entries = (row: ProviderConversation): MenuEntry[] => {
    const out: MenuEntry[] = [{ kind: "item", label: "Open", run: () => p.onOpen(row) }];
    if (row.provider === "claude" && p.onResumeOn) {
      for (const account of p.resumeTargets?.(row) ?? []) {
        out.push({ kind: "item", label: `Resume on ${account.label}`, description: cacheNote(account.label), run: () => p.onResumeOn!(row, account) });
      }
    }
    out.push({ kind: "sep" });
    out.push({ kind: "item", label: row.archived ? "Unarchive" : "Archive", description: `Hides it in Orvex only. ${name} keeps the original.`, run: () => p.onArchive(row, !row.archived) });
    return out;
  };

  const cloudRecords = p.cloud?.records ?? [];
  return (
    <section className="conversation-list" data-conversation-list={p.provider} data-cloud-only={p.cloudOnly || undefined} inert={p.inert || undefined} aria-busy={busy || undefined}>
      <header className="conversation-list-head">
        {p.cloudOnly ? <Cloud size={14} /> : <Bot size={14} />}
        <h2 className="conversation-list-title">{title}</h2>
        {!p.cloudOnly && (
          <button type="button" className="conversation-icon-button" title="Filter conversations" aria-label="Filter conversations" aria-haspopup="menu" data-active={p.includeArchived || undefined} onClick={(e) => setFilterAt(e.currentTarget)}>
            <ListFilter size={14} />
          </button>
        )}
        <button type="button" className="conversation-icon-button" title={refreshTitle} aria-label={refreshTitle} disabled={busy} data-spinning={busy || undefined} onClick={() => (p.cloudOnly ? p.cloud?.onRetry() : p.onRefresh())}>
          <RefreshCw size={14} />
        </button>
      </header>
      <div className="sr-only" role="status" aria-live="polite">
        {s.refreshing || cloudRefreshing ? `Refreshing ${name} conversations and cloud tasks` : p.openingKey ? "Opening conversation" : ""}
      </div>
      {filterAt && (
        <Menu
          anchor={filterAt}
          label="Conversation filters"
          entries={[{ kind: "item", label: "Show archived", checked: p.includeArchived, run: () => p.onIncludeArchived(!p.includeArchived) }]}
          onClose={() => setFilterAt(null)}
        />
      )}
      {!p.cloudOnly && s.error && (
        <div className="conversation-banner" role="alert">
          <span>{`Could not read ${name} conversations. ${s.error}`}</span>
          <button type="button" onClick={p.onRefresh}>Retry</button>
        </div>
      )}
      {p.cloud?.error && (
        <div className="conversation-banner" role="alert">
          <span>{`Could not read retained ${name} cloud tasks. ${p.cloud.error}`}</span>
          <button type="button" onClick={p.cloud.onRetry}>Retry</button>
        </div>
      )}
      {p.actionError && (
        <div className="conversation-banner" role="alert">
          <span>{p.actionError}</span>
          <button type="button" onClick={p.onDismissError}>Dismiss</button>
        </div>
      )}
      {!p.cloudOnly && s.diagnostics.length > 0 && (
        <div className="conversation-diagnostics">
          <button type="button" aria-expanded={showDiagnostics} onClick={() => setShowDiagnostics((v) => !v)}>
            {showDiagnostics ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
            {itemsNotRead(s.diagnostics.length)}
          </button>
          {showDiagnostics && (
            <ul>
              {s.diagnostics.map((d) => (
                <li key={d}>{d}</li>
              ))}
            </ul>
          )}
        </div>
      )}
      {cloudRecords.length > 0 && (
        <div className="conversation-cloud" role="group" aria-label="Cloud tasks">
          <h3>Cloud tasks</h3>
          {cloudRecords.map((r) => (
            <button key={`${r.providerAccountId}:${r.id}`} type="button" className="conversation-row" data-cloud-task={r.id} onClick={() => p.cloud?.onOpen(r)}>
              <span className="conversation-row-title">{r.id}</span>
              <span className="conversation-row-meta">{[projectName(r.cwd), r.environmentId].filter(Boolean).join(" · ")}</span>
            </button>
          ))}
        </div>
      )}
      {p.cloudOnly && cloudRecords.length === 0 && !p.cloud?.error && <p className="conversation-empty">{`No Orvex-created ${name} cloud sessions.`}</p>}
      {!p.cloudOnly && (s.status === "idle" || s.status === "loading") && (
        <div className="conversation-rows" aria-label={`Loading ${name} conversations`}>
          {[0, 1, 2, 3].map((i) => (
            <div key={i} className="conversation-row conversation-placeholder" aria-hidden />
          ))}
        </div>
      )}
      {!p.cloudOnly && s.status === "ready" && s.rows.length === 0 && !s.error && (
        <p className="conversation-empty">
          {p.includeArchived ? `No ${name} conversations found on this computer.` : `No ${name} conversations found on this computer. Archived ones are hidden; use the filter to show them.`}
        </p>
      )}
      {!p.cloudOnly && s.rows.length > 0 && (
        <ul className="conversation-rows" aria-label={title}>
          {s.rows.map((row) => {
            const badge = row.provider === "claude" ? p.badgeOf?.(row) : undefined;
            return (
              <li
                key={row.key}
                className="conversation-row"
                data-conversation-row={row.nativeId}
                data-active={(p.activeSessionId && row.orvexSessionId === p.activeSessionId) || undefined}
                aria-busy={p.openingKey === row.key || undefined}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setMenu({ row, at: { x: e.clientX, y: e.clientY } });
                }}
              >
                <button type="button" className="conversation-row-main" onClick={() => p.onOpen(row)}>
                  <span className="conversation-row-title">{rowTitle(row)}</span>
                  <span className="conversation-row-meta">
                    {projectName(row.cwd)}
                    {row.archived && <span className="conversation-tag">Archived</span>}
                    {badge && badge !== "Off" && (
                      <span className="conversation-tag" title={`Remote Control: ${badge}`} data-remote-control={badge}>
                        <RemoteControl size={10} aria-hidden /> {badge}
                      </span>
                    )}
                  </span>
                </button>
                <span className="conversation-row-time">{when(row.updatedAt)}</span>
                <button type="button" className="conversation-icon-button" title={row.archived ? "Unarchive" : "Archive"} aria-label={row.archived ? "Unarchive" : "Archive"} onClick={() => p.onArchive(row, !row.archived)}>
                  <Archive size={13} />
                </button>
                <button type="button" className="conversation-icon-button" title="Conversation actions" aria-label="Conversation actions" aria-haspopup="menu" onClick={(e) => setMenu({ row, at: e.currentTarget })}>
                  <MoreHorizontal size={13} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {menu && <Menu anchor={menu.at} label="Conversation actions" entries={entries(menu.row)} width={300} onClose={() => setMenu(null)} />}
      {!p.cloudOnly && s.status === "ready" && s.hasMore && (
        <button type="button" className="conversation-more" disabled={s.loadingMore || s.refreshing} onClick={p.onLoadMore}>
          {s.loadingMore ? "Loading…" : "Show more"}
        </button>
      )}
    </section>
  );
}
