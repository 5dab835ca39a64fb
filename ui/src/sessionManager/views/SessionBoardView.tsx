// The Session Manager: the visible board cards in their four lanes, with
// search, a project and a status filter, and the actions on each card. All
// board logic lives in the board model; the view renders it and calls it.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { prefersReducedMotion } from "../../lib/appearance";
import { startEdgeResize } from "../../lib/drag";
import { ArrowLeft, MessageMultiple, Plus, RefreshCw, Search, X } from "../../lib/icons";
import { titleWithoutHarnessPrefix } from "../../harness/types";
import { BoardCard, titleWithoutHarness, type BoardLane } from "../../pickers";
import { laneOf, LANES, tagOf, type SessionBoardCard } from "../board";
import { BoardColumns } from "../BoardColumns";
import "../sessionManager.css";
import { BOARD_WIDTH_MAX, BOARD_WIDTH_MIN, boardWidthAt, EMPTY_FILTER, projectOptions, readBoardWidth, resultCount, shownBoardCards, statusOptions, stepBoardWidth, writeBoardWidth, type BoardFilter } from "../boardView";

export const BOARD_EMPTY = "No sessions match. Add a draft or start a session to see it here.";

export interface SessionBoardViewProps {
  cards: readonly SessionBoardCard[];
  cwd: string;
  recents: readonly string[];
  loading: boolean;
  error: string | null;
  /** Opens the conversation; answers false when it is gone. */
  onOpenSession(sessionId: string, alternate: boolean): Promise<boolean>;
  onClose(): void;
  onReload(): Promise<void>;
  onHide(cards: readonly SessionBoardCard[]): Promise<void>;
  onAddTodo?(projectCwd: string): void;
  onEditTodo?(card: SessionBoardCard): Promise<void>;
  onStartTodo?(card: SessionBoardCard): Promise<void>;
  onDeleteTodo?(card: SessionBoardCard): Promise<void>;
  remoteControlSessionIds?: ReadonlySet<string>;
  windowControls?: ReactNode;
  /** The conversation shown in the side pane. */
  activeSessionId?: string | null;
  /** Receives the side pane's host element, null when it goes. */
  onWorkspaceHost?(host: HTMLElement | null): void;
  /** Told whether the side pane is mounted. */
  onPaneVisible?(visible: boolean): void;
  /** The tab strip of the pane's header, in place of the card's title. */
  paneTabs?: ReactNode;
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function SessionBoardView(p: SessionBoardViewProps) {
  const [filter, setFilter] = useState<BoardFilter>(EMPTY_FILTER);
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);

  const shown = useMemo(() => shownBoardCards(p.cards, filter), [p.cards, filter]);
  const total = useMemo(() => shownBoardCards(p.cards, EMPTY_FILTER).length, [p.cards]);
  const projects = useMemo(() => projectOptions(p.cards, p.recents, filter), [p.cards, p.recents, filter]);
  const statuses = useMemo(() => statusOptions(p.cards, filter), [p.cards, filter]);
  const count = resultCount(shown.length, total, filter);
  const lanes = filter.status ? LANES.filter((l) => l.id === filter.status) : LANES;

  /** Card actions run one at a time; a failure's text shows in the alert. */
  const act = async (action: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    setActionError(null);
    try {
      await action();
    } catch (e) {
      setActionError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const pane = useSidePane(p.onPaneVisible);
  const open = async (sessionId: string, alternate: boolean) => {
    if ((await p.onOpenSession(sessionId, alternate)) !== false) pane.open();
  };

  const error = actionError ?? p.error;
  const inLane = (lane: BoardLane) => shown.filter((c) => laneOf(c) === lane);
  const filtered = !!(filter.search || filter.project || filter.status);
  const addProject = filter.project ? (projects.find((o) => o.value === filter.project)?.title ?? p.cwd) : p.cwd;

  const paneCard = p.activeSessionId ? p.cards.find((c) => c.sessionId === p.activeSessionId) : undefined;
  const paneTitle = paneCard ? titleWithoutHarnessPrefix(titleWithoutHarness(paneCard.title, paneCard.harness), paneCard.harness) : "Session";

  const board = (
    <div className="session-board" data-session-board style={pane.mounted ? { flex: `0 0 ${pane.width}%` } : undefined}>
      <header className="session-board-header" data-drag-region>
        <button type="button" className="session-board-back" onClick={p.onClose}>
          <ArrowLeft size={14} aria-hidden /> Back to workspace
        </button>
        <MessageMultiple size={16} aria-hidden />
        <h1>Session Manager</h1>
        {!p.loading && (
          <span className="session-board-count" aria-label={count.label}>
            {count.text}
          </span>
        )}
        <span className="session-board-spacer" />
        {p.windowControls}
      </header>
      <div className="session-board-toolbar" role="toolbar">
        {p.onAddTodo && (
          <button type="button" className="session-board-add" onClick={() => p.onAddTodo?.(addProject)}>
            <Plus size={13} aria-hidden /> Add Draft
          </button>
        )}
        <label className="session-board-search">
          <Search size={13} aria-hidden />
          <input aria-label="Search board" placeholder="Search sessions, projects, models…" value={filter.search} onChange={(e) => setFilter({ ...filter, search: e.target.value })} />
        </label>
        <select aria-label="Board project" value={filter.project} onChange={(e) => setFilter({ ...filter, project: e.target.value })}>
          {projects.map((o) => (
            <option key={o.value || "all"} value={o.value} title={o.title}>
              {o.label} ({o.count})
            </option>
          ))}
        </select>
        <select aria-label="Board status" value={filter.status} onChange={(e) => setFilter({ ...filter, status: e.target.value as BoardFilter["status"] })}>
          {statuses.map((o) => (
            <option key={o.value || "all"} value={o.value}>
              {o.label} ({o.count})
            </option>
          ))}
        </select>
        {filtered && (
          <button type="button" onClick={() => setFilter(EMPTY_FILTER)}>
            Reset
          </button>
        )}
      </div>
      {error && (
        <div className="session-board-error" role="alert">
          <span>{error}</span>
          <button type="button" onClick={() => void p.onReload().catch(() => undefined).then(() => setActionError(null))}>
            <RefreshCw size={12} aria-hidden /> Reload board
          </button>
        </div>
      )}
      {p.loading && <div className="session-board-message">Loading sessions…</div>}
      {!p.loading && !shown.length && <div className="session-board-message">{BOARD_EMPTY}</div>}
      {!p.loading && (
        <BoardColumns
          wrapBelow={256}
          fit
          columns={lanes.map((lane) => {
            const cards = inLane(lane.id);
            return {
              id: lane.id,
              label: lane.label,
              count: cards.length,
              fillMin: 256,
              actions:
                lane.id === "done" ? (
                  <button type="button" aria-label={`Clear ${lane.label}`} disabled={busy || !cards.length} onClick={() => void act(() => p.onHide(cards))}>
                    Clear
                  </button>
                ) : undefined,
              children: cards.map((c) => (
                <BoardCard
                  key={c.sessionId}
                  card={c}
                  lane={lane.id}
                  now={now}
                  tag={tagOf(c)}
                  busy={busy}
                  remoteControl={p.remoteControlSessionIds?.has(c.sessionId)}
                  onOpen={(alternate) => void act(() => open(c.sessionId, alternate))}
                  onStart={
                    p.onStartTodo &&
                    (() =>
                      void act(async () => {
                        await p.onStartTodo!(c);
                        await open(c.sessionId, false);
                      }))
                  }
                  onEdit={p.onEditTodo && (() => void act(() => p.onEditTodo!(c)))}
                  onDelete={p.onDeleteTodo && (() => void act(() => p.onDeleteTodo!(c)))}
                  onRemove={() => void act(() => p.onHide([c]))}
                />
              )),
            };
          })}
        />
      )}
    </div>
  );
  if (!pane.mounted) return board;
  return (
    <div className="session-board-split" ref={pane.splitRef} data-board-pane={pane.shown ? "open" : "closing"}>
      {board}
      <div
        className="session-board-divider"
        role="separator"
        aria-orientation="vertical"
        aria-label="Board and session divider"
        aria-valuemin={BOARD_WIDTH_MIN}
        aria-valuemax={BOARD_WIDTH_MAX}
        aria-valuenow={Math.round(pane.width)}
        tabIndex={0}
        onPointerDown={pane.drag}
        onKeyDown={pane.key}
      />
      <aside className="session-board-pane" data-shown={pane.shown || undefined} inert={!pane.shown || undefined}>
        <header className="session-board-pane-header">
          <div className="session-board-pane-title">{p.paneTabs ?? <span>{paneTitle}</span>}</div>
          <button type="button" aria-label="Close session" title="Close session" onClick={pane.close}>
            <X size={13} aria-hidden />
          </button>
        </header>
        <div className="session-board-pane-body" aria-label="Board session workspace" role="region" ref={p.onWorkspaceHost} />
      </aside>
    </div>
  );
}

/**
 * The side pane beside the board: mounted on open and shown two frames
 * later, hidden at once on close and unmounted 200 ms later (both at once
 * with reduced motion), with the board's width kept in local storage.
 */
function useSidePane(onVisible?: (visible: boolean) => void) {
  const [mounted, setMounted] = useState(false);
  const [shown, setShown] = useState(false);
  const [width, setWidth] = useState(readBoardWidth);
  const splitRef = useRef<HTMLDivElement | null>(null);
  const timers = useRef<{ frame: number; timeout: ReturnType<typeof setTimeout> | undefined }>({ frame: 0, timeout: undefined });
  const visible = useRef(onVisible);
  visible.current = onVisible;
  const cancel = () => {
    cancelAnimationFrame(timers.current.frame);
    clearTimeout(timers.current.timeout);
  };
  useEffect(() => visible.current?.(mounted), [mounted]);
  useEffect(
    () => () => {
      cancel();
      visible.current?.(false);
    },
    [],
  );
  const commit = (value: number) => {
    setWidth(value);
    writeBoardWidth(value);
  };
  return {
    mounted,
    shown,
    width,
    splitRef,
    open() {
      cancel();
      setMounted(true);
      if (prefersReducedMotion()) return setShown(true);
      timers.current.frame = requestAnimationFrame(() => (timers.current.frame = requestAnimationFrame(() => setShown(true))));
    },
    close() {
      cancel();
      setShown(false);
      if (prefersReducedMotion()) return setMounted(false);
      timers.current.timeout = setTimeout(() => setMounted(false), 200);
    },
    drag(e: PointerEvent<HTMLDivElement>) {
      const rect = splitRef.current?.getBoundingClientRect();
      if (!rect) return;
      const from = e.clientX;
      startEdgeResize(e, { widthAt: (dx) => boardWidthAt(from + dx, rect.left, rect.width), paint: setWidth, commit }, width);
    },
    key(e: KeyboardEvent<HTMLDivElement>) {
      const next = stepBoardWidth(width, e.key);
      if (next === null) return;
      e.preventDefault();
      commit(next);
    },
  };
}
