// The keyboard model of the context menu, apart from its view: which item the
// highlight moves to, and what a key does with the highlight and the open submenu.

export interface MenuItem {
  kind: "item";
  id: string;
  label: string;
  icon?: import("react").ReactNode;
  description?: string;
  count?: number | string;
  checked?: boolean;
  shortcut?: string;
  disabled?: boolean;
  danger?: boolean;
  submenu?: MenuItem[];
}

export interface MenuSeparator {
  kind: "sep";
}

export type MenuEntry = MenuItem | MenuSeparator;

export const isItem = (entry: MenuEntry | undefined): entry is MenuItem => entry?.kind === "item";

/** The first item's index (separators skipped), or -1. */
export function firstItem(entries: readonly MenuEntry[]): number {
  return entries.findIndex(isItem);
}

/** The next item from `from` in the direction (wrapping, separators skipped, disabled items included); -1 when there is none. */
export function stepItem(entries: readonly MenuEntry[], from: number, direction: 1 | -1): number {
  const n = entries.length;
  if (n === 0) return -1;
  let index = from < 0 ? (direction === 1 ? -1 : n) : from;
  for (let i = 0; i < n; i++) {
    index = (index + direction + n) % n;
    if (isItem(entries[index])) return index;
  }
  return -1;
}

export interface MenuState {
  active: number;
  /** The entry whose submenu is open, or -1. */
  open: number;
  subActive: number;
}

export type MenuAction =
  | { kind: "none" }
  | { kind: "state"; state: MenuState }
  | { kind: "pick"; id: string }
  | { kind: "close" }
  | { kind: "back" };

/** What a key press does in the menu. */
export function menuKey(entries: readonly MenuEntry[], state: MenuState, key: string, hasBack: boolean): MenuAction {
  const opened = state.open >= 0 && isItem(entries[state.open]) ? (entries[state.open] as MenuItem).submenu ?? null : null;
  if (opened) {
    switch (key) {
      case "ArrowDown":
      case "ArrowUp":
        return { kind: "state", state: { ...state, subActive: stepItem(opened, state.subActive, key === "ArrowDown" ? 1 : -1) } };
      case "Enter":
      case " ": {
        const item = opened[state.subActive];
        return isItem(item) && !item.disabled ? { kind: "pick", id: item.id } : { kind: "none" };
      }
      case "ArrowLeft":
      case "Escape":
        return { kind: "state", state: { ...state, open: -1, subActive: -1 } };
      default:
        return { kind: "none" };
    }
  }
  const item = entries[state.active];
  switch (key) {
    case "ArrowDown":
    case "ArrowUp":
      return { kind: "state", state: { ...state, active: stepItem(entries, state.active, key === "ArrowDown" ? 1 : -1) } };
    case "Enter":
    case " ":
    case "ArrowRight":
      if (!isItem(item) || item.disabled) return { kind: "none" };
      if (item.submenu?.length) return { kind: "state", state: { ...state, open: state.active, subActive: firstItem(item.submenu) } };
      return key === "ArrowRight" ? { kind: "none" } : { kind: "pick", id: item.id };
    case "ArrowLeft":
      return hasBack ? { kind: "back" } : { kind: "none" };
    case "Escape":
      return { kind: "close" };
    default:
      return { kind: "none" };
  }
}
