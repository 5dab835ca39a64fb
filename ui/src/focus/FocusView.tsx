// Focus: chats of every project side by side in columns, in place of the
// workspace tabs. The header leaves Focus, enters Zen, adds a chat and groups
// the chats by project (two tab rows then choose the project and the chat);
// each pane shows a chat with its project, status and a close button; sashes
// between columns and rows resize them, by pointer or by arrow keys.

import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { beginGestureFeedback, FocusDropState } from "../lib/drag";
import { CheckCircle, Focus, FolderTree, GripVertical, Globe, Settings, Target, Whiteboard, X, Zap } from "../lib/icons";
import { PaneRing, type PaneRingKind } from "../lib/paneRing";
import { projectName } from "../lib/paths";
import { altModText, primaryModText, shiftModText } from "../lib/platform";
import { StatusTag, type PickerItem } from "../pickers";
import { AddChatButton, AddChatChoices, AddChatPicker, MoreChatsButton } from "./FocusMenus";
import { FocusTabRow } from "./FocusTabRow";
import { focusGeometry, writeFocusGeometry } from "./geometry";
import { focusLeadAgents } from "./leadAgents";
import {
  FOCUS_LAYOUT_KEY,
  focusCapacity,
  focusEdgeAt,
  focusGroups,
  focusIds,
  moveToEdge,
  moveWithinGroup,
  parseFocusLayout,
  reorderFocus,
  resetFocusLayout,
  resizeColumns,
  resizeRows,
  restrictToGroup,
  SASH_STEP,
  swapInFocus,
  viewPartner,
  visibleSplit,
  type FocusEdge,
  type FocusGrid,
  type FocusLayout,
} from "./grid";
import { chatLabel, focusGroupByProject, groupDot, groupName, groupTooltip, type FocusChat } from "./status";

export interface FocusViewProps {
  grid: FocusGrid;
  chats: readonly FocusChat[];
  focusedId: string | null;
  recentProjects: readonly string[];
  /** The chats "Continue" offers. */
  continueItems: readonly PickerItem[];
  ringKind: PaneRingKind;
  /** The session pane of a chat; null while its session has not loaded. */
  renderPane(id: string, focused: boolean): ReactNode | null;
  onGridChange(grid: FocusGrid): void;
  onFocusPane(id: string): void;
  onClosePane(id: string): void;
  onClosePanes(ids: readonly string[]): void;
  onColumnCapChange(capacity: number): void;
  onExit(): void;
  onZen?(): void;
  onNewChat(): void;
  onStartNew(path: string): void;
  onOpenChat(id: string): void;
  /** Given only when some provider can import a conversation. */
  onImport?(): void;
  onOpenTasks?(): void;
  onOpenAutomations?(): void;
  onOpenWhiteboard?(): void;
  onOpenBrowser?(): void;
  onOpenSettings?(): void;
  /** The project folder's terminal dock. */
  dock?: ReactNode;
  footer?: ReactNode;
}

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

function useGrouping(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(() => focusGroupByProject.load());
  useEffect(() => focusGroupByProject.subscribe?.(setOn), []);
  return [on, (next) => void focusGroupByProject.save(next)];
}

function useSessionDragOver(): boolean {
  const [over, setOver] = useState(() => FocusDropState.get() !== null);
  useEffect(() => FocusDropState.subscribe((v) => setOver(v !== null)), []);
  return over;
}

function HeaderButton(p: { label: string; title: string; onClick(): void; pressed?: boolean; children: ReactNode }) {
  return (
    <button type="button" className="focus-header-button" aria-pressed={p.pressed} title={p.title} aria-label={p.label} onClick={p.onClick}>
      {p.children}
    </button>
  );
}

/** The header's view openers, shown for the callbacks given. */
const HEADER_TOOLS = [
  { label: "Task Manager", Icon: CheckCircle, open: "onOpenTasks" },
  { label: "Automations", Icon: Zap, open: "onOpenAutomations" },
  { label: "Whiteboard", Icon: Whiteboard, open: "onOpenWhiteboard" },
  { label: "Browser", Icon: Globe, open: "onOpenBrowser" },
  { label: "Settings", Icon: Settings, open: "onOpenSettings" },
] as const;

type EmptyPick = "start" | "continue" | "projects" | { cwd: string } | null;

export function FocusView(props: FocusViewProps) {
  const { grid, chats, focusedId, renderPane, onFocusPane, onClosePane, onColumnCapChange, onExit, onZen, onNewChat } = props;
  const [drag, setDrag] = useState<{ id: string; target: string | null; edge: FocusEdge | null } | null>(null);
  const LeadAgents = focusLeadAgents();
  const main = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [layout, setLayout] = useState(loadLayout);
  const [grouping, setGrouping] = useGrouping();
  const [emptyPick, setEmptyPick] = useState<EmptyPick>(null);
  const sessionDragOver = useSessionDragOver();
  const lastInGroup = useRef(new Map<string, string>());
  const capacity = size ? focusCapacity(size.width) : 4;
  const byId = useMemo(() => new Map(chats.map((c) => [c.id, c])), [chats]);
  const groups = useMemo(() => focusGroups(grid, (id) => byId.get(id)?.cwd || null), [grid, byId]);
  const group = grouping ? (groups.find((g) => focusedId !== null && g.ids.includes(focusedId)) ?? groups[0] ?? null) : null;
  const shownGrid = useMemo(() => (group ? restrictToGroup(grid, group.ids) : grid), [grid, group]);
  const { visible, hidden } = visibleSplit(shownGrid, capacity);
  const shownIds = visible.flat();
  const inGrid = useMemo(() => focusIds(grid), [grid]);
  useEffect(() => {
    if (group && focusedId && group.ids.includes(focusedId)) lastInGroup.current.set(group.key, focusedId);
  }, [group, focusedId]);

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
  /** Opens one of the shown chats: without room on screen it first trades places with the focused or the first shown chat. */
  const openShown = (id: string) => {
    const partner = viewPartner(shownGrid, id, focusedId, capacity);
    if (partner) props.onGridChange(swapInFocus(grid, id, partner));
    onFocusPane(id);
  };
  const planMove = (dragged: string, target: string, edge: FocusEdge) => (group ? moveWithinGroup(grid, group.ids, dragged, target, edge, capacity) : moveToEdge(grid, dragged, target, edge, capacity));
  const geometry = focusGeometry(layout, visible);
  const minColumn = size ? 260 / size.width : 0.1;
  const minRow = size ? 140 / size.height : 0.2;
  const empty = inGrid.length === 0;
  const showMany = shownIds.length > 1;
  const focusShown = focusedId !== null && shownIds.includes(focusedId);
  const menuProps = {
    recentProjects: props.recentProjects,
    continueItems: props.continueItems,
    inGrid,
    onNewChat,
    onStartNew: props.onStartNew,
    onOpenChat: props.onOpenChat,
    onImport: props.onImport,
  };
  const panesArea = useRef<HTMLDivElement>(null);
  const cancelPaneDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => cancelPaneDrag.current?.(), []);
  /** A sash drag's preview, written into the DOM; null puts the stored sizes back. */
  const previewLayout = (next: FocusLayout | null) => {
    const area = panesArea.current;
    if (!area) return;
    area.toggleAttribute("data-focus-resizing", next !== null);
    writeFocusGeometry(area, focusGeometry(next ?? layout, visible), focusedId);
  };
  const ringBox = showMany && focusShown ? geometry.panes.get(focusedId!) : undefined;

  return (
    <div className="focus-view" data-focus-view>
      <header className="focus-header" data-tauri-drag-region>
        <HeaderButton label="Leave Focus" title={`Leave Focus (${primaryModText}${shiftModText}E)`} pressed onClick={onExit}>
          <Focus size={16} />
        </HeaderButton>
        {onZen && (
          <HeaderButton label="Zen mode" title={`Zen mode (${primaryModText}${altModText}Z)`} onClick={onZen}>
            <Target size={16} />
          </HeaderButton>
        )}
        {HEADER_TOOLS.map(({ label, Icon, open }) => {
          const run = props[open];
          return run ? (
            <HeaderButton key={label} label={label} title={label} onClick={run}>
              <Icon size={16} />
            </HeaderButton>
          ) : null;
        })}
        {!empty && (
          <>
            <span className="focus-header-divider" />
            <AddChatButton {...menuProps} />
            <button type="button" className="focus-header-toggle" aria-pressed={grouping} aria-label="Group chats by project" title="Group chats by project" onClick={() => setGrouping(!grouping)}>
              <FolderTree size={14} /> Group by project
            </button>
            {hidden.length > 0 && <MoreChatsButton items={hidden.map((id) => pickerItemOf(byId.get(id), id))} onPick={(id) => (group ? openShown(id) : props.onOpenChat(id))} />}
          </>
        )}
      </header>
      {group && (
        <div className="focus-tab-rows">
          <FocusTabRow
            label="Projects in Focus"
            selectedId={group.key}
            tabs={groups.map((g) => {
              const members = g.ids.map((id) => byId.get(id));
              const name = groupName(g.cwd);
              const dot = groupDot(members);
              return {
                id: g.key,
                tooltip: groupTooltip(name, members),
                closeLabel: `Remove ${name} from Focus`,
                content: (
                  <>
                    <span className={members.some((c) => c?.tag?.label === "Working…") ? "focus-tab-name shimmer-text" : "focus-tab-name"} style={{ "--shimmer-duration": "1.4s" } as CSSProperties}>
                      {name}
                    </span>
                    <span className="focus-tab-count">{g.ids.length}</span>
                    {dot && <span className="focus-tab-dot" data-dot={dot} aria-label={dot === "attention" ? "needs attention" : "done"} />}
                  </>
                ),
              };
            })}
            onSelect={(key) => {
              const g = groups.find((x) => x.key === key);
              if (!g) return;
              const seen = visibleSplit(restrictToGroup(grid, g.ids), capacity).visible.flat();
              const remembered = lastInGroup.current.get(key);
              const id = remembered && seen.includes(remembered) ? remembered : seen[0];
              if (id) onFocusPane(id);
            }}
            onClose={(key) => {
              const g = groups.find((x) => x.key === key);
              if (g) props.onClosePanes(g.ids);
            }}
            onReorder={(keys) => props.onGridChange(reorderFocus(grid, keys.flatMap((k) => groups.find((g) => g.key === k)?.ids ?? [])))}
          />
          <FocusTabRow
            label="Chats in this project"
            selectedId={focusedId}
            tabs={group.ids.map((id) => {
              const chat = byId.get(id);
              const label = chatLabel(chat);
              return {
                id,
                tooltip: chat?.tag ? `${label}, ${chat.tag.label}` : label,
                closeLabel: `Remove ${label} from Focus`,
                content: (
                  <>
                    <span className={chat?.aiLabel ? "focus-tab-name session-label-text" : "focus-tab-name"}>{label}</span>
                    {chat?.tag && <StatusTag label={chat.tag.label} tone={chat.tag.tone} />}
                  </>
                ),
              };
            })}
            onSelect={openShown}
            onClose={onClosePane}
            onReorder={(ids) => props.onGridChange(reorderFocus(grid, ids))}
          />
        </div>
      )}
      <div className="focus-body">
        <div ref={main} className="focus-main" data-focus-drop-area role={group ? "tabpanel" : undefined} aria-label={group ? groupName(group.cwd) : undefined}>
          {empty ? (
            <div className="focus-empty">
              <p className="focus-empty-title">Nothing in Focus yet</p>
              <p className="focus-empty-text">Running chats from every project show here side by side.</p>
              <AddChatChoices
                cards
                canImport={!!props.onImport}
                chosen={emptyPick === "start" ? "start" : emptyPick ? "continue" : null}
                onChoose={(id) => (id === "import" ? props.onImport?.() : setEmptyPick(emptyPick === id ? null : id))}
              />
              {emptyPick && (
                <div className="focus-empty-picker">
                  <AddChatPicker
                    {...menuProps}
                    step={typeof emptyPick === "string" ? { at: emptyPick } : { at: "project", cwd: emptyPick.cwd }}
                    onStep={(step) => setEmptyPick(step.at === "menu" ? null : step.at === "project" ? { cwd: step.cwd } : step.at)}
                    onDone={() => setEmptyPick(null)}
                  />
                </div>
              )}
            </div>
          ) : visible.length === 0 ? (
            <div className="focus-empty">
              <p className="focus-empty-text">Pick a chat from “+{hidden.length} more”.</p>
            </div>
          ) : (
            <div ref={panesArea} className="focus-panes">
              {visible.map((column, c) =>
                column.map((id, r) => {
                  const chat = byId.get(id);
                  const label = chatLabel(chat);
                  const focused = id === focusedId;
                  const pane = renderPane(id, focused);
                  return (
                    <section
                      key={id}
                      className={showMany && focused ? "focus-pane pane-dimmable focus-pane-active" : "focus-pane pane-dimmable"}
                      data-focus-pane={id}
                      data-active={(showMany && focused) || undefined}
                      data-dragging={drag?.id === id || undefined}
                      aria-label={label}
                      style={geometry.panes.get(id)}
                      onPointerDownCapture={() => !focused && onFocusPane(id)}
                    >
                      <div
                        className="focus-pane-header"
                        data-focus-pane-header
                        title="Drag to move"
                        onPointerDown={(e) => (cancelPaneDrag.current = startPaneDrag(e, id, { planMove, onGridChange: props.onGridChange, onPreview: setDrag }))}
                      >
                        <GripVertical size={12} className="focus-pane-grip" />
                        <span className="focus-pane-project">{chat?.cwd ? projectName(chat.cwd) : ""}</span>
                        <span className={chat?.aiLabel ? "focus-pane-label session-label-text" : "focus-pane-label"}>{label}</span>
                        {chat?.tag && <StatusTag label={chat.tag.label} tone={chat.tag.tone} title={chat.tag.reason} />}
                        <button type="button" className="focus-pane-close" aria-label={`Remove ${label} from Focus`} title="Remove from Focus" onClick={() => onClosePane(id)}>
                          <X size={13} />
                        </button>
                      </div>
                      {drag && drag.target === id && drag.edge && <div className="focus-drop-overlay" data-edge={drag.edge} />}
                      {LeadAgents && <LeadAgents sessionId={id} onLeave={onExit} />}
                      <div className="focus-pane-body" data-focus-pane-body>
                        {pane ?? (
                          <div className="focus-pane-loading" aria-label="Loading chat">
                            Loading chat
                          </div>
                        )}
                        {focused && props.dock && <div className="focus-pane-dock">{props.dock}</div>}
                      </div>
                    </section>
                  );
                }),
              )}
              {ringBox && (
                <PaneRing
                  id={focusedId!}
                  attribute="data-focus-ring"
                  className="focus-ring-glide"
                  kind={props.ringKind}
                  status={byId.get(focusedId!)?.paneStatus ?? "idle"}
                  style={{ position: "absolute", ...ringBox }}
                />
              )}
              {geometry.columnSashes.map((sash) => (
                <FocusSash
                  key={sash.name}
                  axis="column"
                  name={sash.name}
                  label={`Resize columns ${sash.index + 1} and ${sash.index + 2}`}
                  value={sash.value}
                  style={sash.box}
                  onPreview={(v) => previewLayout(v === null ? null : resizeColumns(layout, visible, sash.index, v, minColumn))}
                  onCommit={(v) => commit(resizeColumns(layout, visible, sash.index, v, minColumn))}
                  onReset={() => commit(resetFocusLayout(layout, visible))}
                  origin={() => main.current?.getBoundingClientRect() ?? null}
                />
              ))}
              {geometry.rowSashes.map((sash) => (
                <FocusSash
                  key={sash.name}
                  axis="row"
                  name={sash.name}
                  label={`Resize chats in column ${sash.column + 1}`}
                  value={sash.value}
                  style={sash.box}
                  onPreview={(v) => previewLayout(v === null ? null : resizeRows(layout, visible[sash.column], v, minRow))}
                  onCommit={(v) => commit(resizeRows(layout, visible[sash.column], v, minRow))}
                  onReset={() => commit(resetFocusLayout(layout, visible))}
                  origin={() => main.current?.getBoundingClientRect() ?? null}
                />
              ))}
            </div>
          )}
          {sessionDragOver && (
            <div className="focus-session-drop" data-focus-session-drop>
              Open in Focus
            </div>
          )}
        </div>
        {props.dock && !focusShown && <div className="focus-dock">{props.dock}</div>}
      </div>
      {props.footer}
    </div>
  );
}

function pickerItemOf(chat: FocusChat | undefined, id: string): PickerItem {
  return {
    id,
    label: chatLabel(chat),
    detail: chat?.cwd ? projectName(chat.cwd) : undefined,
    group: "Not shown",
    chat: chat?.harness ? { harness: chat.harness, status: chat.tag?.label === "Working…" ? "working" : chat.tag?.tone === "attention" ? "waiting" : undefined } : undefined,
  };
}

function FocusSash(props: {
  axis: "column" | "row";
  name: string;
  label: string;
  value: number;
  style: CSSProperties;
  onPreview(value: number | null): void;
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
      onPointerDown={(e) => startSashDrag(e, axis, props)}
    />
  );
}

/**
 * A sash dragged by the pointer: previews at most once a frame, commits on
 * release; Escape or a cancelled pointer puts the stored sizes back.
 */
function startSashDrag(e: React.PointerEvent<HTMLElement>, axis: "column" | "row", o: { onPreview(v: number | null): void; onCommit(v: number): void; origin(): DOMRect | null }): void {
  if (e.button !== 0) return;
  const box = o.origin();
  if (!box) return;
  e.preventDefault();
  const target = e.currentTarget;
  target.setPointerCapture(e.pointerId);
  const release = beginGestureFeedback(false);
  const cursor = document.body.style.cursor;
  document.body.style.cursor = axis === "column" ? "col-resize" : "row-resize";
  const at = (ev: PointerEvent) => (axis === "column" ? (ev.clientX - box.left) / box.width : (ev.clientY - box.top) / box.height);
  let frame = 0;
  let pending: number | null = null;
  const move = (ev: PointerEvent) => {
    pending = at(ev);
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      if (pending !== null) o.onPreview(pending);
    });
  };
  const end = () => {
    cancelAnimationFrame(frame);
    frame = 0;
    target.removeEventListener("pointermove", move);
    target.removeEventListener("pointerup", up);
    target.removeEventListener("pointercancel", cancel);
    window.removeEventListener("keydown", key, true);
    document.body.style.cursor = cursor;
    release();
  };
  const up = (ev: PointerEvent) => {
    end();
    o.onPreview(null);
    o.onCommit(at(ev));
  };
  const cancel = () => {
    end();
    o.onPreview(null);
  };
  const key = (ev: KeyboardEvent) => {
    if (ev.key !== "Escape") return;
    ev.preventDefault();
    ev.stopPropagation();
    cancel();
  };
  target.addEventListener("pointermove", move);
  target.addEventListener("pointerup", up);
  target.addEventListener("pointercancel", cancel);
  window.addEventListener("keydown", key, true);
}

/**
 * Drags a pane by its header: after 4 px the pane under the pointer and its
 * nearest edge (or the middle) are the target when the grid allows the move;
 * release moves it there, Escape or a cancelled pointer leaves all as it was.
 */
function startPaneDrag(
  e: React.PointerEvent,
  id: string,
  o: { planMove(dragged: string, target: string, edge: FocusEdge): FocusGrid | null; onGridChange(grid: FocusGrid): void; onPreview(state: { id: string; target: string | null; edge: FocusEdge | null } | null): void },
): (() => void) | null {
  if (e.button !== 0 || (e.target as Element).closest("button")) return null;
  const start = { x: e.clientX, y: e.clientY };
  let started = false;
  let release: (() => void) | null = null;
  let target: { id: string; edge: FocusEdge; grid: FocusGrid } | null = null;
  const targetAt = (x: number, y: number) => {
    const pane = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-focus-pane]");
    const other = pane?.dataset.focusPane;
    if (!pane || !other || other === id) return null;
    const r = pane.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return null;
    const edge = focusEdgeAt((x - r.left) / r.width, (y - r.top) / r.height);
    const next = o.planMove(id, other, edge);
    return next ? { id: other, edge, grid: next } : null;
  };
  const end = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", end);
    window.removeEventListener("keydown", key, true);
    release?.();
    release = null;
    o.onPreview(null);
  };
  const move = (ev: PointerEvent) => {
    if (!started && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < 4) return;
    if (!started) {
      started = true;
      release = beginGestureFeedback(true);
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
  return end;
}
