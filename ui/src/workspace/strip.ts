// The inset layout's tab strip: app views and orvos get tabs beside the
// workspace tabs, and the strip keeps an order of its own that follows the
// items as they come and go.

export type AppViewKey = "search" | "inbox" | "notes" | "tasks" | "kanban" | "activity" | "automations" | "whiteboard" | "clickup" | "share" | "browser";

export const APP_VIEW_NAMES: Record<AppViewKey, string> = {
  search: "Search",
  inbox: "Inbox",
  notes: "Notes",
  tasks: "Task Manager",
  kanban: "Session Manager",
  activity: "Activity",
  automations: "Automations",
  whiteboard: "Whiteboard",
  clickup: "ClickUp",
  share: "Share",
  browser: "Browser",
};

/** The views that may open in a new tab, in the new-tab menu's order. */
export const NEW_TAB_VIEWS: readonly AppViewKey[] = ["browser", "whiteboard", "notes", "activity", "tasks", "kanban", "automations", "inbox"];

const APP_VIEW_PREFIX = "app-view:";
const ORVO_PREFIX = "orvo:";

export const appViewTabId = (key: AppViewKey): string => APP_VIEW_PREFIX + key;
export const orvoTabId = (orvoId: string): string => ORVO_PREFIX + orvoId;

/** The view key of an app-view tab id, only for a known key. */
export function appViewOfTabId(id: string): AppViewKey | null {
  if (!id.startsWith(APP_VIEW_PREFIX)) return null;
  const key = id.slice(APP_VIEW_PREFIX.length);
  return Object.hasOwn(APP_VIEW_NAMES, key) ? (key as AppViewKey) : null;
}

export function orvoOfTabId(id: string): string | null {
  return id.startsWith(ORVO_PREFIX) && id.length > ORVO_PREFIX.length ? id.slice(ORVO_PREFIX.length) : null;
}

/** App-view and orvo tabs, which show no panes. */
export const isSpecialTabId = (id: string): boolean => appViewOfTabId(id) !== null || orvoOfTabId(id) !== null;

/**
 * A remembered order merged with the current ids: remembered ids that still
 * exist keep their order, new ids follow in their current order. The same
 * list comes back when nothing changed.
 */
export function mergeStripOrder(remembered: readonly string[], current: readonly string[]): readonly string[] {
  const now = new Set(current);
  const kept = remembered.filter((id) => now.has(id));
  const known = new Set(kept);
  const merged = [...kept, ...current.filter((id) => !known.has(id))];
  return merged.length === remembered.length && merged.every((id, i) => id === remembered[i]) ? remembered : merged;
}

/** The listed ids take the listed order among themselves; every other id keeps its place. */
export function reorderAmong<T>(order: readonly T[], listed: readonly T[]): readonly T[] {
  const members = new Set(listed);
  let next = 0;
  const out = order.map((id) => (members.has(id) ? listed[next++] : id));
  return out.every((id, i) => id === order[i]) ? order : out;
}

/** The item shown when one closes: the one after it, else the one before. */
export function stripNeighbour(order: readonly string[], id: string): string | null {
  const at = order.indexOf(id);
  if (at < 0) return null;
  return order[at + 1] ?? order[at - 1] ?? null;
}

/** The strip's items in order: the merged order applied to the current items. */
export function orderedItems<T extends { id: string }>(order: readonly string[], items: readonly T[]): T[] {
  const byId = new Map(items.map((t) => [t.id, t] as const));
  return order.map((id) => byId.get(id)).filter((t): t is T => !!t);
}

/**
 * The strip as shown: while an app view or orvo item is active, a lone blank
 * workspace tab is left out (it comes back with the workspace).
 */
export function withoutLoneBlankTab<T extends { id: string; blank: boolean }>(items: T[], activeId: string): T[] {
  if (!isSpecialTabId(activeId)) return items;
  const tabs = items.filter((t) => !isSpecialTabId(t.id));
  return tabs.length === 1 && tabs[0].blank ? items.filter((t) => t !== tabs[0]) : items;
}

/** What closing a workspace tab selects in the inset layout. */
export type InsetClosePlan =
  /** A tab that is not the active tab only goes away. */
  | { kind: "none" }
  /** An app view or orvo tab is the active item: it stays, the next tab only becomes the active tab. */
  | { kind: "keep-view" }
  /** The closed tab's neighbour is selected (an app view or orvo, or another workspace tab). */
  | { kind: "select"; id: string }
  /** No neighbour: the next tab is activated. */
  | { kind: "next" };

export function insetClosePlan(order: readonly string[], activeItemId: string, activeTabId: string, closedId: string): InsetClosePlan {
  if (closedId !== activeTabId) return { kind: "none" };
  if (isSpecialTabId(activeItemId)) return { kind: "keep-view" };
  const neighbour = stripNeighbour(order, closedId);
  return neighbour ? { kind: "select", id: neighbour } : { kind: "next" };
}

/** The item a step of `step` from the active one reaches, with wrap-around. */
export function cycledItem(order: readonly string[], activeId: string, step: number): string | null {
  if (order.length === 0) return null;
  const at = order.indexOf(activeId);
  if (at < 0) return order[step > 0 ? 0 : order.length - 1];
  return order[(((at + step) % order.length) + order.length) % order.length];
}

/** The item at an index; -1 is the last. */
export function itemAt(order: readonly string[], index: number): string | null {
  if (index === -1) return order[order.length - 1] ?? null;
  return index >= 0 ? (order[index] ?? null) : null;
}

/** What closing several strip items does (inset layout). */
export interface StripCloseMany {
  /** App-view and orvo items: their views close and their tabs go. */
  views: string[];
  /** Workspace tabs that close as tabs. */
  tabs: string[];
  /** Every workspace tab is among them: the active one stays as a fresh session. */
  everyTab: boolean;
  /** Selected afterwards: the kept item, when the active item was among the closed. */
  next: string | null;
}

export function stripCloseMany(order: readonly string[], ids: readonly string[], keepId: string | null, activeId: string): StripCloseMany {
  const closing = new Set(ids.filter((id) => id !== keepId && order.includes(id)));
  const listed = order.filter((id) => closing.has(id));
  const tabs = listed.filter((id) => !isSpecialTabId(id));
  const workspaceTabs = order.filter((id) => !isSpecialTabId(id)).length;
  return {
    views: listed.filter(isSpecialTabId),
    tabs,
    everyTab: tabs.length > 0 && tabs.length === workspaceTabs,
    next: closing.has(activeId) && keepId && order.includes(keepId) ? keepId : null,
  };
}
