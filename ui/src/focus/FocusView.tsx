// Focus: chats of every project side by side in columns, in place of the
// workspace tabs. The header leaves Focus, enters Zen and adds a chat; each
// pane shows a chat with its project and a close button; sashes between
// columns and rows resize them, by pointer or by arrow keys.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Focus, Plus, Target, X } from "../lib/icons";
import { altModText, primaryModText, shiftModText } from "../lib/platform";
import { projectName } from "../lib/paths";
import {
  columnWidths,
  FOCUS_LAYOUT_KEY,
  focusCapacity,
  focusEdgeAt,
  moveToEdge,
  parseFocusLayout,
  resetFocusLayout,
  resizeColumns,
  resizeRows,
  SASH_STEP,
  visibleSplit,
  type FocusEdge,
  type FocusGrid,
  type FocusLayout,
} from "./grid";

export interface FocusChat {
  id: string;
  title: string;
  cwd: string;
  status?: string | null;
}

export interface FocusViewProps {
  grid: FocusGrid;
  chats: readonly FocusChat[];
  focusedId: string | null;
  /** The session pane of a chat; null while its session has not loaded. */
  renderPane(id: string, focused: boolean): ReactNode | null;
  onGridChange(grid: FocusGrid): void;
  onFocusPane(id: string): void;
  onClosePane(id: string): void;
  onColumnCapChange(capacity: number): void;
  onExit(): void;
  onZen?(): void;
  onNewChat(): void;
  onOpenChat(id: string): void;
  footer?: ReactNode;
}

const GUTTER = 3;

function loadLayout(): FocusLayout {
  try {
    return parseFocusLayout(window.localStorage.getItem(FOCUS_LAYOUT_KEY));
  } catch {
    return parseFocusLayout(null);
  }
}
function storeLayout(layout: FocusLayout): void {
  try {
    window.localStorage.setItem(FOCUS_LAYOUT_KEY, JSON.stringify(layout));
  } catch {
    // the sizes hold for this view only
  }
}

export function chatLabel(chat: FocusChat | undefined): string {
  if (!chat) return "Chat";
  return chat.title.replace(/^\[[^\]]+\]\s*/, "").trim() || "New session";
}

export function FocusView(props: FocusViewProps) {
  const { grid, chats, focusedId, renderPane, onFocusPane, onClosePane, onColumnCapChange, onExit, onZen, onNewChat, onOpenChat } = props;
  const [drag, setDrag] = useState<{ id: string; target: string | null; edge: FocusEdge | null } | null>(null);
  const main = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [layout, setLayout] = useState(loadLayout);
  const capacity = size ? focusCapacity(size.width) : 4;
  const byId = useMemo(() => new Map(chats.map((c) => [c.id, c])), [chats]);
  const { visible, hidden } = visibleSplit(grid, capacity);

  useEffect(() => {
    const el = main.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  useEffect(() => {
    onColumnCapChange(capacity);
  }, [capacity, onColumnCapChange]);

  const commit = (next: FocusLayout) => {
    setLayout(next);
    storeLayout(next);
  };
  const widths = columnWidths(layout, visible);
  const starts = widths.map((_, i) => widths.slice(0, i).reduce((a, b) => a + b, 0));
  const minColumn = size ? 260 / size.width : 0.1;
  const minRow = size ? 140 / size.height : 0.2;
  const empty = visible.length === 0 && hidden.length === 0;
  const showMany = visible.flat().length > 1;

  return (
    <div className="focus-view" data-focus-view>
      <header className="focus-header" data-tauri-drag-region>
        <button type="button" className="focus-header-button" aria-pressed="true" title={`Leave Focus (${primaryModText}${shiftModText}E)`} aria-label="Leave Focus" onClick={onExit}>
          <Focus size={16} />
        </button>
        {onZen && (
          <button type="button" className="focus-header-button" title={`Zen mode (${primaryModText}${altModText}Z)`} aria-label="Zen mode" onClick={onZen}>
            <Target size={16} />
          </button>
        )}
        {!empty && (
          <>
            <span className="focus-header-divider" />
            <button type="button" className="focus-header-new" title={`New chat (${primaryModText}T)`} onClick={onNewChat}>
              <Plus size={14} /> New
            </button>
            {hidden.length > 0 && (
              <button type="button" className="focus-header-more" aria-label={`${hidden.length} more chats`} title="Chats that do not fit on screen" onClick={() => onOpenChat(hidden[0])}>
                +{hidden.length} more
              </button>
            )}
          </>
        )}
      </header>
      <div ref={main} className="focus-main" data-focus-drop-area>
        {empty ? (
          <div className="focus-empty">
            <p className="focus-empty-title">Nothing in Focus yet</p>
            <p className="focus-empty-text">Running chats from every project show here side by side.</p>
            <button type="button" className="focus-empty-new" onClick={onNewChat}>
              <Plus size={14} /> Start new
            </button>
          </div>
        ) : visible.length === 0 ? (
          <div className="focus-empty">
            <p className="focus-empty-text">Pick a chat from “+{hidden.length} more”.</p>
          </div>
        ) : (
          <div className="focus-panes" data-focus-resizing={undefined}>
            {visible.map((column, c) =>
              column.map((id, r) => {
                const split = column.length === 2 ? (layout.splits[column[0]] ?? 0.5) : 1;
                const top = r === 0 ? 0 : split;
                const height = column.length === 2 ? (r === 0 ? split : 1 - split) : 1;
                const chat = byId.get(id);
                const label = chatLabel(chat);
                const focused = id === focusedId;
                return (
                  <section
                    key={id}
                    className="focus-pane pane-dimmable"
                    data-focus-pane={id}
                    data-active={(showMany && focused) || undefined}
                    data-dragging={drag?.id === id || undefined}
                    aria-label={label}
                    style={{
                      left: `calc(${starts[c] * 100}% + ${GUTTER}px)`,
                      width: `calc(${widths[c] * 100}% - ${2 * GUTTER}px)`,
                      top: `calc(${top * 100}% + ${GUTTER}px)`,
                      height: `calc(${height * 100}% - ${2 * GUTTER}px)`,
                    }}
                    onPointerDownCapture={() => !focused && onFocusPane(id)}
                  >
                    <div
                      className="focus-pane-header"
                      data-focus-pane-header
                      title="Drag to move"
                      onPointerDown={(e) => startPaneDrag(e, id, { grid, capacity, onGridChange: props.onGridChange, onPreview: setDrag })}
                    >
                      <span className="focus-pane-project">{chat?.cwd ? projectName(chat.cwd) : ""}</span>
                      <span className="focus-pane-label">{label}</span>
                      {chat?.status && <span className="focus-pane-status">{chat.status}</span>}
                      <button type="button" className="focus-pane-close" aria-label={`Remove ${label} from Focus`} title="Remove from Focus" onClick={() => onClosePane(id)}>
                        <X size={13} />
                      </button>
                    </div>
                    {drag && drag.target === id && drag.edge && <div className="focus-drop-overlay" data-edge={drag.edge} />}
                    <div className="focus-pane-body" data-focus-pane-body>
                      {renderPane(id, focused) ?? (
                        <div className="focus-pane-loading" aria-label="Loading chat">
                          Loading chat
                        </div>
                      )}
                    </div>
                  </section>
                );
              }),
            )}
            {visible.slice(1).map((_, i) => (
              <FocusSash
                key={`column-${i + 1}`}
                axis="column"
                name={`column-${i + 1}`}
                label={`Resize columns ${i + 1} and ${i + 2}`}
                value={starts[i + 1]}
                style={{ left: `calc(${starts[i + 1] * 100}% - ${GUTTER}px)`, width: 2 * GUTTER, top: 0, bottom: 0 }}
                onCommit={(v) => commit(resizeColumns(layout, visible, i, v, minColumn))}
                onReset={() => commit(resetFocusLayout(layout, visible))}
                origin={() => main.current?.getBoundingClientRect() ?? null}
              />
            ))}
            {visible.map((column, c) =>
              column.length === 2 ? (
                <FocusSash
                  key={`row-${c}`}
                  axis="row"
                  name={`row-${c}`}
                  label={`Resize chats in column ${c + 1}`}
                  value={layout.splits[column[0]] ?? 0.5}
                  style={{
                    left: `${starts[c] * 100}%`,
                    width: `${widths[c] * 100}%`,
                    top: `calc(${(layout.splits[column[0]] ?? 0.5) * 100}% - ${GUTTER}px)`,
                    height: 2 * GUTTER,
                  }}
                  onCommit={(v) => commit(resizeRows(layout, column, v, minRow))}
                  onReset={() => commit(resetFocusLayout(layout, visible))}
                  origin={() => main.current?.getBoundingClientRect() ?? null}
                />
              ) : null,
            )}
          </div>
        )}
      </div>
      {props.footer}
    </div>
  );
}

function FocusSash(props: {
  axis: "column" | "row";
  name: string;
  label: string;
  value: number;
  style: React.CSSProperties;
  onCommit(value: number): void;
  onReset(): void;
  origin(): DOMRect | null;
}) {
  const { axis, value, onCommit } = props;
  return (
    <div
      role="separator"
      tabIndex={0}
      aria-orientation={axis === "column" ? "vertical" : "horizontal"}
      aria-label={props.label}
      aria-valuenow={Math.round(value * 100)}
      title="Drag to resize · double-click for equal sizes"
      className="focus-sash"
      data-focus-sash={props.name}
      data-axis={axis}
      style={{ position: "absolute", ...props.style }}
      onKeyDown={(e) => {
        const less = axis === "column" ? "ArrowLeft" : "ArrowUp";
        const more = axis === "column" ? "ArrowRight" : "ArrowDown";
        if (e.key !== less && e.key !== more) return;
        e.preventDefault();
        onCommit(value + (e.key === more ? SASH_STEP : -SASH_STEP));
      }}
      onDoubleClick={props.onReset}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        const box = props.origin();
        if (!box) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        const at = (ev: PointerEvent) => (axis === "column" ? (ev.clientX - box.left) / box.width : (ev.clientY - box.top) / box.height);
        const target = e.currentTarget;
        const up = (ev: PointerEvent) => {
          target.removeEventListener("pointerup", up);
          target.removeEventListener("pointercancel", cancel);
          onCommit(at(ev));
        };
        const cancel = () => {
          target.removeEventListener("pointerup", up);
          target.removeEventListener("pointercancel", cancel);
        };
        target.addEventListener("pointerup", up);
        target.addEventListener("pointercancel", cancel);
      }}
    />
  );
}

/**
 * Drags a pane by its header: after 4 px the pane under the pointer and its
 * nearest edge (or the middle) are the target when the grid allows the move;
 * release moves it there, Escape or a cancelled pointer leaves all as it was.
 */
function startPaneDrag(
  e: React.PointerEvent,
  id: string,
  o: { grid: FocusGrid; capacity: number; onGridChange(grid: FocusGrid): void; onPreview(state: { id: string; target: string | null; edge: FocusEdge | null } | null): void },
): void {
  if (e.button !== 0 || (e.target as Element).closest("button")) return;
  const start = { x: e.clientX, y: e.clientY };
  let started = false;
  let target: { id: string; edge: FocusEdge; grid: FocusGrid } | null = null;
  const targetAt = (x: number, y: number) => {
    const pane = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-focus-pane]");
    const other = pane?.dataset.focusPane;
    if (!pane || !other || other === id) return null;
    const r = pane.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;
    const edge = focusEdgeAt((x - r.left) / r.width, (y - r.top) / r.height);
    const next = moveToEdge(o.grid, id, other, edge, o.capacity);
    return next ? { id: other, edge, grid: next } : null;
  };
  const end = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", end);
    window.removeEventListener("keydown", key, true);
    document.body.style.removeProperty("cursor");
    document.body.style.removeProperty("user-select");
    o.onPreview(null);
  };
  const move = (ev: PointerEvent) => {
    if (!started && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < 4) return;
    if (!started) {
      started = true;
      document.body.style.cursor = "grabbing";
      document.body.style.userSelect = "none";
      window.getSelection()?.removeAllRanges();
    }
    target = targetAt(ev.clientX, ev.clientY);
    o.onPreview({ id, target: target?.id ?? null, edge: target?.edge ?? null });
  };
  const up = () => {
    const drop = started ? target : null;
    end();
    if (drop) o.onGridChange(drop.grid);
  };
  const key = (ev: KeyboardEvent) => {
    if (ev.key !== "Escape" || !started) return;
    ev.preventDefault();
    ev.stopPropagation();
    end();
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", end);
  window.addEventListener("keydown", key, true);
}
