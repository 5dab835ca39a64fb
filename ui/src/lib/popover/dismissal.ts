// The order in which open popovers close: an outside press reaches every one,
// Escape only the topmost that accepts it, once per key event.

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
