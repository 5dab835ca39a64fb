// The terminal dock of a project: a resize handle on its inner edge, a strip
// of terminal tabs with the dock's buttons, and one terminal view per tab
// (only the active one shown; the others stay mounted).

import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Check, ChevronDown, PanelBottom, Plus, X } from "../lib/icons";
import { useListReorder } from "../lib/drag";
import { primaryModText } from "../lib/platform";
import { Popover } from "../lib/popover";
import { clampDockSize, currentWindowSize, defaultDockSize, type DockSide, type TerminalDock } from "./dock";
import { terminalLabel, type TerminalMeta } from "./entries";
import { registerLazyView } from "../lib/lazyViews";

const TerminalView = registerLazyView("terminal", () => import("./TerminalView").then((m) => m.TerminalView));

export interface TerminalDockViewProps {
  dock: TerminalDock;
  /** Whether the workspace's focus is in the dock. */
  focused: boolean;
  onFocus: () => void;
  onHide: () => void;
  onSideChange: (side: DockSide) => void;
  /** A size to paint while the handle is dragged. */
  onSizePaint: (size: number) => void;
  onSizeCommit: (size: number) => void;
  onAddTerminal: () => void;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  onCloseOthers: (id: string) => void;
  onReorder: (from: number, to: number) => void;
  onTerminalMetaChange: (id: string, meta: TerminalMeta) => void;
}

const SIDE_ITEMS: ReadonlyArray<[DockSide, string]> = [
  ["bottom", "Dock Bottom"],
  ["top", "Dock Top"],
  ["left", "Dock Left"],
  ["right", "Dock Right"],
];

const isVertical = (side: DockSide) => side === "top" || side === "bottom";

export function TerminalDockView(props: TerminalDockViewProps) {
  const { dock, focused } = props;
  const vertical = isVertical(dock.side);
  return (
    <section
      className="orvex-terminal-dock"
      data-side={dock.side}
      aria-label="Terminal"
      onFocusCapture={() => {
        if (!focused) props.onFocus();
      }}
      onPointerDownCapture={() => {
        if (!focused) props.onFocus();
      }}
    >
      <DockResizeHandle
        side={dock.side}
        size={dock.size}
        vertical={vertical}
        onPaint={props.onSizePaint}
        onCommit={props.onSizeCommit}
      />
      <DockTabStrip {...props} />
      <div className="orvex-terminal-dock__views">
        {dock.pane.files.map((entry) => {
          const shown = entry.id === dock.pane.activeFileId;
          return (
            <div key={entry.id} className="orvex-terminal-dock__view" hidden={!shown} data-terminal-view={entry.id}>
              <TerminalView
                id={entry.id}
                cwd={entry.cwd}
                active={focused && shown}
                onMetaChange={(meta) => props.onTerminalMetaChange(entry.id, meta)}
              />
            </div>
          );
        })}
      </div>
    </section>
  );
}

function DockResizeHandle({
  side,
  size,
  vertical,
  onPaint,
  onCommit,
}: {
  side: DockSide;
  size: number;
  vertical: boolean;
  onPaint: (size: number) => void;
  onCommit: (size: number) => void;
}) {
  const drag = useRef<{ pointerId: number; start: number; startSize: number; size: number; frame: number | null; cursor: string } | null>(null);
  const reversed = side === "bottom" || side === "right";

  const finish = useCallback(
    (event: ReactPointerEvent<HTMLDivElement>) => {
      const current = drag.current;
      if (!current || current.pointerId !== event.pointerId) return;
      drag.current = null;
      if (current.frame !== null) cancelAnimationFrame(current.frame);
      document.body.style.cursor = current.cursor;
      if (event.currentTarget.hasPointerCapture(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
      onCommit(current.size);
    },
    [onCommit],
  );

  useEffect(
    () => () => {
      const current = drag.current;
      if (!current) return;
      if (current.frame !== null) cancelAnimationFrame(current.frame);
      document.body.style.cursor = current.cursor;
    },
    [],
  );

  return (
    <div
      className="orvex-terminal-dock__handle"
      role="separator"
      aria-label="Resize terminal"
      aria-orientation={vertical ? "horizontal" : "vertical"}
      aria-valuenow={size}
      tabIndex={-1}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        event.currentTarget.setPointerCapture(event.pointerId);
        drag.current = {
          pointerId: event.pointerId,
          start: vertical ? event.clientY : event.clientX,
          startSize: size,
          size,
          frame: null,
          cursor: document.body.style.cursor,
        };
        document.body.style.cursor = vertical ? "row-resize" : "col-resize";
      }}
      onPointerMove={(event) => {
        const current = drag.current;
        if (!current || current.pointerId !== event.pointerId) return;
        const moved = (vertical ? event.clientY : event.clientX) - current.start;
        current.size = clampDockSize(side, current.startSize + (reversed ? -moved : moved), currentWindowSize());
        if (current.frame === null) {
          current.frame = requestAnimationFrame(() => {
            current.frame = null;
            if (drag.current === current) onPaint(current.size);
          });
        }
      }}
      onPointerUp={finish}
      onPointerCancel={finish}
      onDoubleClick={() => onCommit(defaultDockSize(side))}
    />
  );
}

function DockTabStrip(props: TerminalDockViewProps) {
  const { dock } = props;
  const files = dock.pane.files;
  const ids = files.map((file) => file.id);
  const reorder = useListReorder(
    ids,
    (next, moved) => {
      const from = ids.indexOf(moved);
      const to = next.indexOf(moved);
      if (from >= 0 && to >= 0 && from !== to) props.onReorder(from, to);
    },
    { axis: "x" },
  );
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [sideMenu, setSideMenu] = useState(false);
  const moveButton = useRef<HTMLButtonElement>(null);

  return (
    <div className="orvex-terminal-dock__bar">
      <div className="orvex-terminal-dock__tabs" role="tablist" aria-label="Terminals">
        {files.map((entry) => {
          const label = terminalLabel(entry);
          const selected = entry.id === dock.pane.activeFileId;
          return (
            <div
              key={entry.id}
              ref={(element) => reorder.setItemRef(entry.id, element)}
              className="orvex-terminal-dock__tab"
              role="tab"
              aria-selected={selected}
              data-dragging={reorder.draggingId === entry.id || undefined}
              tabIndex={selected ? 0 : -1}
              title={entry.cwd}
              onPointerDown={(event) => reorder.onItemPointerDown(entry.id, event)}
              onClick={() => {
                if (reorder.consumeClick()) return;
                props.onSelect(entry.id);
              }}
              onAuxClick={(event) => {
                if (event.button === 1) props.onClose(entry.id);
              }}
              onContextMenu={(event) => {
                event.preventDefault();
                setMenu({ id: entry.id, x: event.clientX, y: event.clientY });
              }}
            >
              <span className="orvex-terminal-dock__tab-label">{label}</span>
              <button
                type="button"
                className="orvex-terminal-dock__tab-close"
                aria-label={`Close ${label}`}
                onPointerDown={(event) => event.stopPropagation()}
                onClick={(event) => {
                  event.stopPropagation();
                  props.onClose(entry.id);
                }}
              >
                <X size={12} />
              </button>
            </div>
          );
        })}
      </div>
      <div className="orvex-terminal-dock__actions">
        <DockButton label={`New Terminal (${primaryModText}\`)`} onClick={props.onAddTerminal}>
          <Plus size={14} />
        </DockButton>
        <DockButton
          ref={moveButton}
          label="Move Terminal"
          expanded={sideMenu}
          onClick={() => setSideMenu((open) => !open)}
        >
          <PanelBottom size={14} />
        </DockButton>
        <DockButton label={`Hide Terminal (${primaryModText}J)`} onClick={props.onHide}>
          <ChevronDown size={14} />
        </DockButton>
      </div>
      {sideMenu && (
        <Popover
          anchor={moveButton}
          side="bottom"
          align="end"
          gap={4}
          width={168}
          role="menu"
          aria-label="Move terminal"
          onDismiss={() => setSideMenu(false)}
        >
          {SIDE_ITEMS.map(([side, text]) => (
            <MenuItem
              key={side}
              role="menuitemradio"
              checked={dock.side === side}
              onClick={() => {
                setSideMenu(false);
                if (side !== dock.side) props.onSideChange(side);
              }}
            >
              {text}
            </MenuItem>
          ))}
        </Popover>
      )}
      {menu && (
        <Popover anchor={{ x: menu.x, y: menu.y }} side="bottom" align="start" width={200} role="menu" aria-label="Terminal tab" onDismiss={() => setMenu(null)}>
          <MenuItem
            onClick={() => {
              setMenu(null);
              props.onClose(menu.id);
            }}
          >
            Close Terminal
          </MenuItem>
          <MenuItem
            disabled={files.length < 2}
            onClick={() => {
              setMenu(null);
              props.onCloseOthers(menu.id);
            }}
          >
            Close Other Terminals
          </MenuItem>
        </Popover>
      )}
    </div>
  );
}

const DockButton = ({
  ref,
  label,
  expanded,
  onClick,
  children,
}: {
  ref?: React.Ref<HTMLButtonElement>;
  label: string;
  expanded?: boolean;
  onClick: () => void;
  children: React.ReactNode;
}) => (
  <button
    ref={ref}
    type="button"
    className="orvex-terminal-dock__button"
    aria-label={label}
    title={label}
    aria-haspopup={expanded === undefined ? undefined : "menu"}
    aria-expanded={expanded}
    onClick={onClick}
  >
    {children}
  </button>
);

function MenuItem({
  role = "menuitem",
  checked,
  disabled,
  onClick,
  children,
}: {
  role?: "menuitem" | "menuitemradio";
  checked?: boolean;
  disabled?: boolean;
  onClick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      role={role}
      aria-checked={role === "menuitemradio" ? checked : undefined}
      disabled={disabled}
      className="orvex-terminal-menu__item"
      onClick={onClick}
    >
      <span className="orvex-terminal-menu__check">{checked ? <Check size={12} /> : null}</span>
      {children}
    </button>
  );
}
