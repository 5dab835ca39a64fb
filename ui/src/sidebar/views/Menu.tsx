// A menu of items, separators and headings in a popover, with one level of
// submenus opening to the side.

import { useState, type ReactNode } from "react";
import { Check, ChevronRight } from "../../lib/icons";
import { Popover, type PopoverAnchor } from "../../lib/popover";

export type MenuEntry =
  | { kind: "sep" }
  | { kind: "heading"; label: string }
  | {
      kind: "item";
      label: string;
      shortcut?: string;
      description?: string;
      checked?: boolean;
      disabled?: boolean;
      danger?: boolean;
      /** The menu stays open after the item runs. */
      keepOpen?: boolean;
      submenu?: MenuEntry[];
      run?(): void;
    };

export interface MenuProps {
  anchor: PopoverAnchor;
  label: string;
  entries: MenuEntry[];
  width?: number;
  maxHeight?: number;
  side?: "bottom" | "right";
  align?: "start" | "end";
  header?: ReactNode;
  onClose(): void;
}

export function Menu({ anchor, label, entries, width = 240, maxHeight, side = "bottom", align = "start", header, onClose }: MenuProps) {
  const [sub, setSub] = useState<{ index: number; el: Element } | null>(null);
  const open = sub ? entries[sub.index] : null;
  return (
    <Popover anchor={anchor} side={side} align={align} width={width} maxHeight={maxHeight} onDismiss={onClose} aria-label={label} role="menu">
      {header}
      <div className="menu-list">
        {entries.map((e, i) => {
          if (e.kind === "sep") return <div key={i} className="menu-separator" role="separator" />;
          if (e.kind === "heading")
            return (
              <div key={i} className="menu-heading" role="presentation">
                {e.label}
              </div>
            );
          return (
            <button
              key={i}
              type="button"
              role={e.checked === undefined ? "menuitem" : "menuitemcheckbox"}
              aria-checked={e.checked === undefined ? undefined : e.checked}
              aria-haspopup={e.submenu ? "menu" : undefined}
              className={"menu-item" + (e.danger ? " menu-item-danger" : "")}
              disabled={e.disabled}
              onPointerEnter={(ev) => setSub(e.submenu ? { index: i, el: ev.currentTarget } : null)}
              onClick={(ev) => {
                if (e.disabled) return;
                if (e.submenu) {
                  setSub({ index: i, el: ev.currentTarget });
                  return;
                }
                if (!e.keepOpen) onClose();
                e.run?.();
              }}
            >
              <span className="menu-item-label">
                {e.checked !== undefined && <span className="menu-check">{e.checked && <Check size={12} />}</span>}
                <span className="menu-item-text">
                  <span>{e.label}</span>
                  {e.description && <span className="menu-description">{e.description}</span>}
                </span>
              </span>
              {e.shortcut && <span className="menu-shortcut">{e.shortcut}</span>}
              {e.submenu && <ChevronRight size={12} />}
            </button>
          );
        })}
      </div>
      {open && open.kind === "item" && open.submenu && sub && (
        <Menu anchor={sub.el} side="right" label={open.label} entries={open.submenu} width={220} onClose={onClose} />
      )}
    </Popover>
  );
}
