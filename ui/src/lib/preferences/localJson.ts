// Local-storage access of the stores kept in the page (sidebar folders and
// filters, conversation links): reads that never throw and
// writes that tell whether they reached the store, so a failed write raises
// no change event.

export function readJson(key: string): unknown {
  try {
    const raw = window.localStorage.getItem(key);
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}

export function readText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores `value` as JSON, or removes the key for undefined; false when the store refused. */
export function writeJson(key: string, value: unknown): boolean {
  try {
    if (value === undefined) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}
