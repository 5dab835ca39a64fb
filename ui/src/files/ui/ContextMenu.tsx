// The context menu of the file views: items with icons, descriptions,
// counts, checks, shortcuts and submenus, driven by the keyboard model of
// menuModel.ts and by the pointer; dismissed by Escape (an open submenu
// first) and by a press outside.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { Check, ChevronRight } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { StackLayer } from "../../lib/popover/layers";
import { firstItem, isItem, menuKey, type MenuEntry, type MenuItem, type MenuState } from "./menuModel";

const SUBMENU_CLOSE_DELAY_MS = 180;

export interface ContextMenuProps {
  x?: number;
  y?: number;
  anchor?: Element | null;
  items: MenuEntry[];
  ariaLabel?: string;
  header?: ReactNode;
  width?: number;
  layer?: number;
  ownerId?: string;
  ignore?: string;
  onPick: (id: string) => void;
  onClose: () => void;
  onBack?: () => void;
  glide?: boolean;
  onMouseEnter?: () => void;
  onMouseLeave?: () => void;
}

function ItemRow({
  item,
  active,
  onHover,
  onChoose,
  rowRef,
}: {
  item: MenuItem;
  active: boolean;
  onHover: () => void;
  onChoose: () => void;
  rowRef?: (element: HTMLDivElement | null) => void;
}) {
  const label = item.count !== undefined ? `${item.label}, ${item.count}` : item.label;
  return (
    <div
      ref={rowRef}
      role="menuitem"
      aria-label={label}
      aria-disabled={item.disabled || undefined}
      aria-haspopup={item.submenu?.length ? "menu" : undefined}
      className="context-menu-item"
      data-active={active || undefined}
      data-danger={item.danger || undefined}
      data-disabled={item.disabled || undefined}
      data-hover-item=""
      onPointerMove={onHover}
      onClick={(event) => {
        event.stopPropagation();
        onChoose();
      }}
    >
      {item.icon && <span className="context-menu-icon">{item.icon}</span>}
      <span className="context-menu-text">
        <span className="context-menu-label">{item.label}</span>
        {item.description && <span className="context-menu-description">{item.description}</span>}
      </span>
      {item.count !== undefined && <span className="context-menu-count">{item.count}</span>}
      <span className="context-menu-end">
        {item.submenu?.length ? <ChevronRight size={12} /> : item.checked ? <Check size={12} /> : item.shortcut}
      </span>
    </div>
  );
}

function MenuRows({
  entries,
  active,
  onHover,
  onChoose,
  rowRef,
}: {
  entries: readonly MenuEntry[];
  active: number;
  onHover: (index: number, item: MenuItem) => void;
  onChoose: (index: number, item: MenuItem) => void;
  rowRef?: (index: number, element: HTMLDivElement | null) => void;
}) {
  return (
    <>
      {entries.map((entry, index) =>
        isItem(entry) ? (
          <ItemRow
            key={entry.id}
            item={entry}
            active={active === index}
            rowRef={rowRef && ((element) => rowRef(index, element))}
            onHover={() => onHover(index, entry)}
            onChoose={() => onChoose(index, entry)}
          />
        ) : (
          <div key={`sep-${index}`} role="separator" className="context-menu-separator" />
        ),
      )}
    </>
  );
}

export function ContextMenu({
  x,
  y,
  anchor,
  items,
  ariaLabel = "File actions",
  header,
  width = 228,
  layer,
  ownerId,
  ignore,
  onPick,
  onClose,
  onBack,
  glide = true,
  onMouseEnter,
  onMouseLeave,
}: ContextMenuProps) {
  const [state, setState] = useState<MenuState>(() => ({ active: firstItem(items), open: -1, subActive: -1 }));
  const menuRef = useRef<HTMLDivElement>(null);
  const rows = useRef(new Map<number, HTMLDivElement>());
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelClose = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };
  useEffect(() => cancelClose, []);
  useEffect(() => {
    const frame = requestAnimationFrame(() => menuRef.current?.focus({ preventScroll: true }));
    return () => cancelAnimationFrame(frame);
  }, []);

  const pick = (id: string) => {
    onPick(id);
    onClose();
  };
  const choose = (index: number, fromKeyboard: boolean) => {
    const item = items[index];
    if (!isItem(item) || item.disabled) return;
    if (item.submenu?.length) setState({ active: index, open: index, subActive: fromKeyboard ? firstItem(item.submenu) : -1 });
    else pick(item.id);
  };
  const openItem = state.open >= 0 ? (items[state.open] as MenuItem) : null;
  const submenu = openItem?.submenu ?? null;
  const submenuAnchor = state.open >= 0 ? rows.current.get(state.open) ?? null : null;

  const onKeyDown = (event: React.KeyboardEvent) => {
    const action = menuKey(items, state, event.key, !!onBack);
    if (action.kind === "none") return;
    event.preventDefault();
    event.stopPropagation();
    if (action.kind === "state") setState(action.state);
    else if (action.kind === "pick") pick(action.id);
    else if (action.kind === "back") onBack?.();
    else onClose();
  };

  const anchorPoint = anchor ?? { x: x ?? 0, y: y ?? 0 };
  return (
    <Popover
      anchor={anchorPoint}
      side={anchor ? "right" : "bottom"}
      gap={anchor ? 4 : 0}
      width={width}
      layer={layer}
      ignore={ignore}
      onDismiss={onClose}
      data-owner-id={ownerId}
      data-glide={glide ? undefined : "off"}
      className="context-menu"
    >
      <div
        ref={menuRef}
        role="menu"
        aria-label={ariaLabel}
        tabIndex={-1}
        className="context-menu-list"
        onKeyDown={onKeyDown}
        onContextMenu={(event) => event.preventDefault()}
        onMouseEnter={() => {
          cancelClose();
          onMouseEnter?.();
        }}
        onMouseLeave={() => {
          onMouseLeave?.();
          if (state.open >= 0) {
            cancelClose();
            closeTimer.current = setTimeout(() => setState((s) => ({ ...s, open: -1, subActive: -1 })), SUBMENU_CLOSE_DELAY_MS);
          }
        }}
      >
        {header && (
          <>
            <div className="context-menu-header">{header}</div>
            <div role="separator" className="context-menu-separator" />
          </>
        )}
        <MenuRows
          entries={items}
          active={state.active}
          rowRef={(index, element) => (element ? rows.current.set(index, element) : rows.current.delete(index))}
          onHover={(index, entry) => {
            if (state.active === index && (state.open === index || !entry.submenu?.length)) return;
            cancelClose();
            setState({ active: index, open: entry.submenu?.length && !entry.disabled ? index : -1, subActive: -1 });
          }}
          onChoose={(index) => choose(index, false)}
        />
      </div>
      {submenu && submenuAnchor && (
        <Popover
          anchor={submenuAnchor}
          side="right"
          gap={4}
          width={width}
          layer={StackLayer.submenu}
          ignore=".context-menu"
          onDismiss={(reason) => reason === "escape" && setState((s) => ({ ...s, open: -1, subActive: -1 }))}
          className="context-menu"
        >
          <div
            role="menu"
            aria-label={openItem!.label}
            className="context-menu-list"
            onMouseEnter={cancelClose}
            onContextMenu={(event) => event.preventDefault()}
          >
            <MenuRows
              entries={submenu}
              active={state.subActive}
              onHover={(index) => state.subActive !== index && setState((s) => ({ ...s, subActive: index }))}
              onChoose={(index, entry) => !entry.disabled && pick(entry.id)}
            />
          </div>
        </Popover>
      )}
    </Popover>
  );
}
