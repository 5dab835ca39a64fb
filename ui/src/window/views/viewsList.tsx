// The views list of the rails, the inset sidebar and the sidebar's project
// bar: Search and Inbox first, then each view the workspace offers in the
// rails' order, Notes only while notes are on, Automations always (disabled
// until its feature registers), and the Session Manager with the board's
// counts. Inbox and Whiteboard carry a dot while they hold something unseen.

import { useState, useSyncExternalStore } from "react";
import { NotificationMenu } from "../../notifications";
import { allKnownProjects } from "../../projects";
import { Plus } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { primaryModText } from "../../lib/platform";
import { boardSnapshot, laneCounts, subscribeBoard, type LaneCounts } from "../../sessionManager";
import { APP_VIEW_NAMES, appViewSurface, createViewActions, type AppViewKey, type ViewStore } from "../../workspace";
import { APP_VIEW_ICONS } from "./TitleBar";

export type RailKind = "full" | "compact" | "inset" | "bar";

const ORDER: Record<RailKind, readonly AppViewKey[]> = {
  bar: ["inbox", "notes", "activity", "tasks", "automations", "whiteboard", "clickup", "share", "browser", "kanban"],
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

/** What the rails mark: the Inbox has new items, a Whiteboard chat replied unseen. */
export interface ViewMarks {
  inbox: boolean;
  whiteboard: boolean;
}

// The window's marks, published by its root and read by every views list.
let shownMarks: ViewMarks = { inbox: false, whiteboard: false };
const markListeners = new Set<() => void>();
export function publishViewMarks(next: ViewMarks): void {
  if (next.inbox === shownMarks.inbox && next.whiteboard === shownMarks.whiteboard) return;
  shownMarks = next;
  for (const l of [...markListeners]) l();
}
function useViewMarks(): ViewMarks {
  return useSyncExternalStore(
    (l) => {
      markListeners.add(l);
      return () => markListeners.delete(l);
    },
    () => shownMarks,
  );
}

/** An entry's accessible label with its unseen mark. */
export function markedLabel(key: AppViewKey, label: string, marks: ViewMarks | undefined): string {
  if (key === "inbox" && marks?.inbox) return "Inbox, new items";
  if (key === "whiteboard" && marks?.whiteboard) return "Whiteboard, new reply";
  return label;
}

const cap = (n: number) => (n > 99 ? "99+" : String(n));

/** The Session Manager row's accessible label: the counts that are not zero. */
export function boardCountsLabel(c: Pick<LaneCounts, "in_progress" | "needs_attention" | "done">): string {
  const parts = [c.in_progress && `${c.in_progress} in progress`, c.needs_attention && `${c.needs_attention} need attention`, c.done && `${c.done} done`].filter(Boolean);
  return ["Session Manager", ...parts].join(", ");
}

export function ViewsList({ kind, views, onNewTab }: { kind: RailKind; views: ViewStore; onNewTab?(): void }) {
  const marks = useViewMarks();
  const notesEnabled = useSyncExternalStore(
    (l) => prefs.notesEnabled.subscribe(l),
    () => prefs.notesEnabled.load(),
  );
  const board = useSyncExternalStore(subscribeBoard, boardSnapshot);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const counts = laneCounts(board.cards);
  const actions = createViewActions(views);
  const entries = viewsListEntries(kind, (key) => !!appViewSurface(key), notesEnabled);
  const compact = kind === "compact" || kind === "bar";
  const Search = APP_VIEW_ICONS.search;
  const className = kind === "bar" ? "views-list views-list-bar" : compact ? "views-list views-list-compact" : "views-list";
  return (
    <div className={className} role="group" aria-label="Views" data-views-list={kind}>
      {kind === "bar" && onNewTab && (
        <button type="button" className="views-list-row" aria-label={`New tab (${primaryModText}T)`} title={`New tab (${primaryModText}T)`} data-rail-tip="New tab" data-rail-tip-detail={`${primaryModText}T`} onClick={onNewTab}>
          <Plus size={14} aria-hidden />
        </button>
      )}
      <button type="button" className={kind === "bar" ? "views-list-row" : "views-list-search"} aria-label={`Search (${primaryModText}K)`} title={kind === "bar" ? `Search (${primaryModText}K)` : undefined} data-rail-tip="Search" data-rail-tip-detail={`${primaryModText}K`} onClick={views.openSearch}>
        <Search size={14} aria-hidden />
        {!compact && <span>Search</span>}
        {!compact && <span className="views-list-keys">{primaryModText}K</span>}
      </button>
      {entries.map((e) => {
        const Icon = APP_VIEW_ICONS[e.key];
        const label = e.key === "kanban" ? boardCountsLabel(counts) : markedLabel(e.key, e.label, marks);
        const dot = (e.key === "inbox" && marks?.inbox) || (e.key === "whiteboard" && marks?.whiteboard);
        return (
          <button
            key={e.key}
            type="button"
            className="views-list-row"
            data-view-entry={e.key}
            data-unseen={dot || undefined}
            aria-label={label}
            title={kind === "bar" ? e.label : undefined}
            data-rail-tip={e.label}
            disabled={e.disabled}
            onClick={() => void actions.openView(e.key)}
            onContextMenu={
              e.key === "inbox"
                ? (ev) => {
                    ev.preventDefault();
                    setMenuAt({ x: ev.clientX, y: ev.clientY });
                  }
                : undefined
            }
          >
            <span className="views-list-icon">
              <Icon size={14} aria-hidden />
              {dot && <span className="views-list-dot" aria-hidden />}
            </span>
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
      {menuAt && (
        <NotificationMenu
          at={menuAt}
          folders={allKnownProjects()}
          onOpenSettings={() => views.openSettings({ section: "inbox", anchor: "project-notifications" })}
          onClose={() => setMenuAt(null)}
        />
      )}
    </div>
  );
}
