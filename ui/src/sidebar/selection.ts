// Clicks on session rows: opening, ranges and toggles of the multi-selection,
// and which sessions a row's context menu acts on.

export type OpeningBehavior = "new" | "current" | "both";

export interface Modifiers {
  shiftKey?: boolean;
  altKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
}

export interface SelectionState {
  selection: ReadonlySet<string>;
  anchor: string | null;
}

export interface ClickInput extends SelectionState {
  id: string;
  /** The navigation order of the listed sessions. */
  order: readonly string[];
  activeId: string | null;
  behavior: OpeningBehavior;
  mods: Modifiers;
}

export interface ClickResult extends SelectionState {
  /** Open the session, with the Alt request (a new tab) when set. */
  open: { alt: boolean } | null;
}

function range(order: readonly string[], from: string, to: string): string[] {
  const a = order.indexOf(from);
  const b = order.indexOf(to);
  if (a < 0 || b < 0) return [to];
  return order.slice(Math.min(a, b), Math.max(a, b) + 1);
}

export function clickSession(c: ClickInput): ClickResult {
  const toggle = !!(c.mods.ctrlKey || c.mods.metaKey);
  const shiftOpens = c.selection.size === 0 && c.behavior === "both";
  if (c.mods.shiftKey && !shiftOpens) {
    let anchor = c.anchor && c.order.includes(c.anchor) ? c.anchor : null;
    if (!anchor) anchor = c.activeId && c.order.includes(c.activeId) ? c.activeId : c.id;
    const ids = range(c.order, anchor, c.id);
    const selection = new Set(toggle ? c.selection : []);
    for (const id of ids) selection.add(id);
    return { selection, anchor, open: null };
  }
  if (toggle) {
    const selection = new Set(c.selection);
    if (selection.has(c.id)) selection.delete(c.id);
    else selection.add(c.id);
    return { selection, anchor: selection.size ? c.id : null, open: null };
  }
  return { selection: new Set(), anchor: c.id, open: { alt: !!(c.mods.shiftKey || c.mods.altKey) } };
}

/** How a click opens a session: pinned in a new tab, or reusing the current tab. */
export function openInNewTab(behavior: OpeningBehavior, request: { alt?: boolean; newTab?: boolean }): boolean {
  if (request.newTab) return true;
  if (behavior === "new") return true;
  return behavior === "both" && !!request.alt;
}

/** The sessions a context menu on `clicked` acts on, in navigation order. */
export function menuTargets(selection: ReadonlySet<string>, order: readonly string[], clicked: string): string[] {
  if (selection.size >= 2 && selection.has(clicked)) return order.filter((id) => selection.has(id));
  return [clicked];
}

export function pruneSelection(s: SelectionState, order: readonly string[]): SelectionState {
  const keep = new Set(order);
  const kept = [...s.selection].filter((id) => keep.has(id));
  if (kept.length === s.selection.size && (!s.anchor || keep.has(s.anchor))) return s;
  return { selection: new Set(kept), anchor: s.anchor && keep.has(s.anchor) ? s.anchor : null };
}
