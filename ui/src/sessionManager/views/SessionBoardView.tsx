// The Session Manager: the visible board cards in their four lanes, with
// search, a project and a status filter, and the actions on each card. All
// board logic lives in the board model; the view renders it and calls it.

import { useEffect, useMemo, useState, type ReactNode } from "react";
import { ArrowLeft, MessageMultiple, Plus, RefreshCw, Search } from "../../lib/icons";
import { BoardCard, type BoardLane } from "../../pickers";
import { laneOf, LANES, tagOf, type SessionBoardCard } from "../board";
import { BoardColumns } from "../BoardColumns";
import "../sessionManager.css";
import { EMPTY_FILTER, projectOptions, resultCount, shownBoardCards, statusOptions, type BoardFilter } from "../boardView";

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

  const error = actionError ?? p.error;
  const inLane = (lane: BoardLane) => shown.filter((c) => laneOf(c) === lane);
  const filtered = !!(filter.search || filter.project || filter.status);
  const addProject = filter.project ? (projects.find((o) => o.value === filter.project)?.title ?? p.cwd) : p.cwd;

  return (
    <div className="session-board" data-session-board>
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
                  onOpen={(alternate) => void act(() => p.onOpenSession(c.sessionId, alternate))}
                  onStart={
                    p.onStartTodo &&
                    (() =>
                      void act(async () => {
                        await p.onStartTodo!(c);
                        await p.onOpenSession(c.sessionId, false);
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
}
