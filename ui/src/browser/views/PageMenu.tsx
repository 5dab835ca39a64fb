// The tab's right-click menu, drawn over the frozen page at the place of the
// click. It asks once for the clicked element when it opens; the element
// items wait for that answer.

import { useMemo } from "react";
import { ContextMenu, type MenuEntry, type MenuItem } from "../../files";
import { PAGE_MENU_WIDTH, pageMenuEntries, type ContextMenuTarget, type PageAction, type PageMenuEntry, type PageMenuItem } from "../pageMenu";
import { runPageAction, type ElementAnswer } from "../pageActions";

function menuItem(item: PageMenuItem): MenuItem {
  return {
    kind: "item",
    id: item.action,
    label: item.label,
    ...(item.shortcut ? { shortcut: item.shortcut } : {}),
    ...(item.disabled ? { disabled: true } : {}),
    ...(item.danger ? { danger: true } : {}),
    ...(item.count !== undefined ? { count: item.count } : {}),
  };
}

export function menuEntries(entries: PageMenuEntry[]): MenuEntry[] {
  return entries.map((entry): MenuEntry => {
    if ("separator" in entry) return { kind: "sep" };
    if ("submenu" in entry) return { kind: "item", id: "developer", label: entry.submenu, submenu: entry.items.map(menuItem) };
    return menuItem(entry);
  });
}

export function PageMenu({
  target,
  x,
  y,
  errors,
  element,
  onClose,
}: {
  target: ContextMenuTarget;
  x: number;
  y: number;
  errors: number;
  element: Promise<ElementAnswer | null>;
  onClose: () => void;
}) {
  const items = useMemo(() => menuEntries(pageMenuEntries(target, errors)), [target, errors]);
  return (
    <ContextMenu
      x={x}
      y={y}
      width={PAGE_MENU_WIDTH}
      items={items}
      ariaLabel="Page actions"
      onPick={(id) => void runPageAction(id as PageAction, target, element)}
      onClose={onClose}
    />
  );
}
