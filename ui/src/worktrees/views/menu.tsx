// The small menus of the worktree controls: a popover of rows that the arrow
// keys move through, and the searchable list of branch or working-copy names.

import { useEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { Check } from "../../lib/icons";

/** Moves the focus among the enabled rows of a menu with the arrow keys, Home and End. */
export function moveMenuFocus(e: KeyboardEvent<HTMLElement>): boolean {
  if (!["ArrowDown", "ArrowUp", "Home", "End"].includes(e.key)) return false;
  const rows = [...e.currentTarget.querySelectorAll<HTMLElement>("[data-menu-row]:not([aria-disabled='true'])")];
  if (!rows.length) return false;
  const at = rows.indexOf(document.activeElement as HTMLElement);
  const next = e.key === "Home" ? 0 : e.key === "End" ? rows.length - 1 : e.key === "ArrowDown" ? (at + 1) % rows.length : (at - 1 + rows.length) % rows.length;
  rows[next].focus();
  e.preventDefault();
  e.stopPropagation();
  return true;
}

/** A menu's keys: Escape closes it, the arrows, Home and End move among its rows. */
export function menuKeys(onClose: () => void): (e: KeyboardEvent<HTMLElement>) => void {
  return (e) => {
    if (e.key === "Escape") {
      e.preventDefault();
      onClose();
    } else moveMenuFocus(e);
  };
}

export interface MenuRowProps {
  label: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  selected?: boolean;
  disabled?: boolean;
  title?: string;
  trailing?: ReactNode;
  autoFocus?: boolean;
  data?: Record<string, string>;
  onChoose(): void;
  onHover?(): void;
  onKeyDown?(e: KeyboardEvent<HTMLButtonElement>): void;
}

export function MenuRow({ label, description, icon, selected, disabled, title, trailing, autoFocus, data, onChoose, onHover, onKeyDown }: MenuRowProps) {
  const ref = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (autoFocus) ref.current?.focus();
  }, [autoFocus]);
  return (
    <button
      ref={ref}
      type="button"
      role="menuitem"
      className="composer-menu-row worktree-menu-row"
      data-menu-row
      aria-disabled={disabled || undefined}
      title={title}
      {...data}
      onMouseEnter={onHover}
      onFocus={onHover}
      onKeyDown={onKeyDown}
      onClick={() => !disabled && onChoose()}
    >
      {icon && <span className="composer-menu-icon">{icon}</span>}
      <span className="composer-menu-text">
        <span className="composer-menu-label">{label}</span>
        {description && <span className="composer-menu-description">{description}</span>}
      </span>
      {trailing}
      {selected && <Check size={12} className="composer-menu-check" />}
    </button>
  );
}
