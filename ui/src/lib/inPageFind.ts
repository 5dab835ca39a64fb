// The in-page find of whatever the user is looking at: the view that shows a
// find bar registers it while it is visible and focused; the window's key
// handler offers it the keys no action took, and the "find" menu item opens it.

export interface InPageFind {
  /** Opens the find bar (and focuses its field). */
  open(): void;
  /** Takes a key event the window's actions left; answers whether it handled it. */
  handleKey?(e: KeyboardEvent): boolean;
}

const stack: InPageFind[] = [];

/** The latest registration wins until it leaves. Returns the function that removes it. */
export function registerInPageFind(find: InPageFind): () => void {
  stack.push(find);
  return () => {
    const at = stack.lastIndexOf(find);
    if (at >= 0) stack.splice(at, 1);
  };
}

export function inPageFind(e: KeyboardEvent): boolean {
  return stack.at(-1)?.handleKey?.(e) ?? false;
}

/** Opens the current find bar; false when nothing shown has one. */
export function openInPageFind(): boolean {
  const find = stack.at(-1);
  if (!find) return false;
  find.open();
  return true;
}
