// Tab slot motion: removed tabs stay as closing slots (in their old place)
// until their collapse finishes; new tabs open from zero width.

export interface TabSlotEntry<T> {
  id: string;
  item: T;
  closing: boolean;
  opening: boolean;
  width?: number;
}

export function nextTabSlots<T extends { id: string }>(
  previous: readonly TabSlotEntry<T>[],
  items: readonly T[],
  animate: boolean,
  widths: ReadonlyMap<string, number> = new Map(),
): TabSlotEntry<T>[] {
  const shown = previous.filter((entry) => !entry.closing);
  const nextIds = new Set(items.map((item) => item.id));
  const replaced = shown.length > 0 && items.length > 0 && !shown.some((entry) => nextIds.has(entry.id));
  if (!animate || replaced) return items.map((item) => ({ id: item.id, item, closing: false, opening: false }));

  const before = new Map(previous.map((entry) => [entry.id, entry]));
  const wasEmpty = shown.length === 0;
  const result: TabSlotEntry<T>[] = items.map((item) => {
    const old = before.get(item.id);
    if (old && !old.closing) return { ...old, item };
    return { id: item.id, item, closing: false, opening: !wasEmpty };
  });
  previous.forEach((entry, index) => {
    if (nextIds.has(entry.id)) return;
    const closing: TabSlotEntry<T> = {
      ...entry,
      closing: true,
      opening: false,
      width: widths.get(entry.id) ?? entry.width,
    };
    let at = 0;
    for (let i = index - 1; i >= 0; i--) {
      const position = result.findIndex((candidate) => candidate.id === previous[i].id);
      if (position >= 0) {
        at = position + 1;
        break;
      }
    }
    result.splice(at, 0, closing);
  });
  return result;
}

/** Removes a closing slot, or clears the opening flag. */
export function finishTabSlot<T>(entries: readonly TabSlotEntry<T>[], id: string): TabSlotEntry<T>[] | readonly TabSlotEntry<T>[] {
  const entry = entries.find((candidate) => candidate.id === id);
  if (!entry) return entries;
  if (entry.closing) return entries.filter((candidate) => candidate !== entry);
  if (entry.opening) return entries.map((candidate) => (candidate === entry ? { ...candidate, opening: false } : candidate));
  return entries;
}
