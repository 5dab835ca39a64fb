// The order in which open layers close: popovers, dialogs and the views
// shown over others (settings, a reader over its list). An outside press
// reaches every popover; Escape reaches only the topmost layer that accepts it
// and is shown, once per key event, and nothing below it.

export interface DismissEntry {
  contains(target: Node): boolean;
  acceptsEscape(): boolean;
  parent: DismissEntry | null;
}

export const dismissLayerStack: DismissEntry[] = [];

/** Adds an entry just below the first entry naming it as parent (children may register first), else on top. */
export function registerDismissEntry(entry: DismissEntry): () => void {
  const childIndex = dismissLayerStack.findIndex((candidate) => candidate.parent === entry);
  if (childIndex >= 0) dismissLayerStack.splice(childIndex, 0, entry);
  else dismissLayerStack.push(entry);
  return () => {
    const index = dismissLayerStack.indexOf(entry);
    if (index >= 0) dismissLayerStack.splice(index, 1);
  };
}

/** Whether the target lies inside any entry above this one (its nested popovers). */
export function insideEntryAbove(entry: DismissEntry, target: Node): boolean {
  const index = dismissLayerStack.indexOf(entry);
  if (index < 0) return false;
  return dismissLayerStack.slice(index + 1).some((above) => above.contains(target));
}

export function topmostEscapeEntry(): DismissEntry | null {
  for (let i = dismissLayerStack.length - 1; i >= 0; i--) {
    if (dismissLayerStack[i].acceptsEscape()) return dismissLayerStack[i];
  }
  return null;
}

const handledKeyEvents = new WeakSet<Event>();

/** Marks a key event as acted on; false when another popover already took it. */
export function claimKeyEvent(event: Event): boolean {
  if (handledKeyEvents.has(event)) return false;
  handledKeyEvents.add(event);
  return true;
}

/** Whether an element is on screen: attached, laid out (no hidden or display: none above it) and not inert. */
export function layerShown(element: Element | null): boolean {
  if (!element || !element.isConnected || element.closest("[inert]")) return false;
  for (let at: Element | null = element; at; at = at.parentElement) {
    if ((at instanceof HTMLElement && at.hidden) || getComputedStyle(at).display === "none") return false;
  }
  return true;
}

export interface EscapeLayer {
  /** The layer's root (a dialog's backdrop, a view's outer element). */
  element(): Element | null;
  /** Whether it takes Escape now (a dialog keeping it for a popover of its own says no). */
  accepts?(): boolean;
  onEscape(event: KeyboardEvent): void;
}

const escapeLayers = new Map<DismissEntry, EscapeLayer>();

// Popovers act on Escape as it comes down (before the focused control, which
// a popover's own keys must not reach); dialogs and views act on it once it
// has come back up unhandled, so a control inside them that uses Escape (a
// search field clearing itself) keeps it. Both ask the same stack which layer
// is on top.
//
// The listener is the window's first for keys on their way up (it is added
// as this module loads), so a listener added later that acts only on an
// Escape nobody handled sees this one's mark.
function onLayerKey(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
  const top = topmostEscapeEntry();
  const layer = top ? escapeLayers.get(top) : undefined;
  if (!layer || !claimKeyEvent(event)) return;
  event.preventDefault();
  layer.onEscape(event);
}

/** The stack entry of a dialog or a view, opened from inside `parent` (a layer or popover) or from none. */
export function escapeLayerEntry(layer: EscapeLayer, parent: DismissEntry | null = null): DismissEntry {
  const entry: DismissEntry = {
    contains: (target) => !!layer.element()?.contains(target),
    acceptsEscape: () => (layer.accepts?.() ?? true) && layerShown(layer.element()),
    parent,
  };
  escapeLayerOf.set(entry, layer);
  return entry;
}

const escapeLayerOf = new WeakMap<DismissEntry, EscapeLayer>();

/**
 * Puts a dialog's or a view's entry on the stack (above the layers open
 * before it, or just below a layer opened from inside it); Escape closes only
 * the topmost layer shown. Gives the removal.
 */
export function registerEscapeLayer(entry: DismissEntry): () => void {
  const layer = escapeLayerOf.get(entry);
  if (!layer) return () => {};
  escapeLayers.set(entry, layer);
  const unregister = registerDismissEntry(entry);
  return () => {
    unregister();
    escapeLayers.delete(entry);
  };
}

if (typeof window !== "undefined") window.addEventListener("keydown", onLayerKey);
