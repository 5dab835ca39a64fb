// The views list of the rails and the inset sidebar: Search and Inbox
// first, then each view the workspace offers in the rails' order, Notes
// only while notes are on, Automations always (disabled until its feature
// registers), and the Session Manager with the board's counts.

import { useSyncExternalStore } from "react";
import { prefs } from "../../lib/preferences";
import { primaryModText } from "../../lib/platform";
import { boardSnapshot, laneCounts, subscribeBoard, type LaneCounts } from "../../sessionManager";
import { APP_VIEW_NAMES, appViewSurface, createViewActions, type AppViewKey, type ViewStore } from "../../workspace";
import { APP_VIEW_ICONS } from "./TitleBar";

export type RailKind = "full" | "compact" | "inset";

const ORDER: Record<RailKind, readonly AppViewKey[]> = {
  full: ["inbox", "notes", "automations", "activity", "tasks", "whiteboard", "clickup", "share", "browser", "kanban"],
  compact: ["inbox", "notes", "activity", "tasks", "automations", "whiteboard", "clickup", "share", "browser", "kanban"],
  inset: ["inbox", "notes", "activity", "tasks", "automations", "whiteboard", "clickup", "share", "browser", "kanban"],
};
const ALWAYS: ReadonlySet<AppViewKey> = new Set(["inbox", "automations"]);

export interface ViewsListEntry {
  key: AppViewKey;
  label: string;
  disabled: boolean;
}

/** The entries a rail shows, given which views are registered and whether notes are on. */
export function viewsListEntries(kind: RailKind, offered: (key: AppViewKey) => boolean, notesEnabled: boolean): ViewsListEntry[] {
  return ORDER[kind]
    .filter((key) => (key === "notes" ? notesEnabled && offered(key) : ALWAYS.has(key) || offered(key)))
    .map((key) => ({ key, label: key === "share" ? "Share with your phone" : APP_VIEW_NAMES[key], disabled: !offered(key) }));
}

const cap = (n: number) => (n > 99 ? "99+" : String(n));

/** The Session Manager row's accessible label: the counts that are not zero. */
export function boardCountsLabel(c: Pick<LaneCounts, "in_progress" | "needs_attention" | "done">): string {
  const parts = [c.in_progress && `${c.in_progress} in progress`, c.needs_attention && `${c.needs_attention} need attention`, c.done && `${c.done} done`].filter(Boolean);
  return ["Session Manager", ...parts].join(", ");
}

export function ViewsList({ kind, views }: { kind: RailKind; views: ViewStore }) {
  const notesEnabled = useSyncExternalStore(
    (l) => prefs.notesEnabled.subscribe(l),
    () => prefs.notesEnabled.load(),
  );
  const board = useSyncExternalStore(subscribeBoard, boardSnapshot);
  const counts = laneCounts(board.cards);
  const actions = createViewActions(views);
  const entries = viewsListEntries(kind, (key) => !!appViewSurface(key), notesEnabled);
  const compact = kind === "compact";
  const Search = APP_VIEW_ICONS.search;
  return (
    <div className={compact ? "views-list views-list-compact" : "views-list"} role="group" aria-label="Views" data-views-list={kind}>
      <button type="button" className="views-list-search" aria-label={`Search (${primaryModText}K)`} data-rail-tip="Search" data-rail-tip-detail={`${primaryModText}K`} onClick={views.openSearch}>
        <Search size={14} aria-hidden />
        {!compact && <span>Search</span>}
        {!compact && <span className="views-list-keys">{primaryModText}K</span>}
      </button>
      {entries.map((e) => {
        const Icon = APP_VIEW_ICONS[e.key];
        const label = e.key === "kanban" ? boardCountsLabel(counts) : e.label;
        return (
          <button key={e.key} type="button" className="views-list-row" data-view-entry={e.key} aria-label={label} data-rail-tip={e.label} disabled={e.disabled} onClick={() => void actions.openView(e.key)}>
            <Icon size={14} aria-hidden />
            {!compact && <span className="views-list-label">{e.label}</span>}
            {e.key === "kanban" && !compact && (
              <span className="views-list-counts">
                {counts.in_progress > 0 && <span data-tone="working">{cap(counts.in_progress)}</span>}
                {counts.needs_attention > 0 && <span data-tone="attention">{cap(counts.needs_attention)}</span>}
                {counts.done > 0 && <span data-tone="done">{cap(counts.done)}</span>}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
