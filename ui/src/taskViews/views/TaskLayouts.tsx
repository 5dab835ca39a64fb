// The Task Manager's three layouts: the list with its groups, the table with
// sortable and resizable columns, and the board with card and column drags.

import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { ChevronDown, ChevronRight, GripVertical, UserRound } from "../../lib/icons";
import { noteExcerpt } from "../../notes";
import { BoardColumns } from "../../sessionManager";
import {
  boardColumnOrder,
  clampColumnWidth,
  moveGroupKey,
  nextTableSort,
  orderGroups,
  reorderBoardColumn,
  showsDoneChip,
  sortTasksForTable,
  TABLE_COLUMNS,
  TASK_STATUS_LABELS,
  taskGroups,
  taskRelativeTime,
  type TableColumn,
  type TableState,
  type TaskGrouping,
  type TaskRecord,
  type TaskSection,
  type TaskStatus,
} from "../../tasks";
import { DoneChip, FocusChip, InlineSubtasks, StatusLabel, SubtaskCountToggle, TagChips, TaskProjectChip, TaskStatusIcon, TaskStatusMenu, useExpandedSubtasks } from "./TaskPieces";

export interface LayoutCommon {
  today: string;
  day: string | null;
  grouping: TaskGrouping;
  selectedId: string | null;
  onSelect(task: TaskRecord): void;
  onMenu(task: TaskRecord, x: number, y: number): void;
  onTag(tag: string): void;
  onStatus(task: TaskRecord, status: TaskStatus, target: Element | null): void;
}

function GroupIcon({ group }: { group: TaskSection }) {
  if (group.status) return <TaskStatusIcon status={group.status} />;
  if (group.key === "project:personal") return <UserRound size={14} aria-hidden />;
  if (group.projectCwd) return <span className="task-project-mark" aria-hidden>{group.label.slice(0, 1).toUpperCase()}</span>;
  return null;
}

// ---- list -----------------------------------------------------------------------------

export function TaskListRow({ task, c }: { task: TaskRecord; c: LayoutCommon }) {
  const [open, toggle] = useExpandedSubtasks(task.id);
  const excerpt = noteExcerpt(task.body, task.title);
  return (
    <li className="task-row-item">
      <div
        role="button"
        tabIndex={0}
        className="task-row"
        data-task-id={task.id}
        aria-current={c.selectedId === task.id || undefined}
        data-archived={task.archivedAt !== undefined || undefined}
        title={`${task.title} · ${TASK_STATUS_LABELS[task.status]}`}
        onClick={() => c.onSelect(task)}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            c.onSelect(task);
          }
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          c.onMenu(task, e.clientX, e.clientY);
        }}
      >
        <TaskStatusIcon status={task.status} />
        <span className="sr-only">{TASK_STATUS_LABELS[task.status]}</span>
        <span className="task-row-text">
          <span className="task-row-title">{task.title}</span>
          {excerpt && <span className="task-row-excerpt">{excerpt}</span>}
        </span>
        <span className="task-row-meta">
          <span className="task-row-tags">
            <TagChips tags={task.tags} max={3} onTag={c.onTag} />
          </span>
          {showsDoneChip(task, c.day, c.today) && task.completedAt ? <DoneChip completedAt={task.completedAt} /> : <FocusChip task={task} today={c.today} />}
          {c.grouping === "project" ? <StatusLabel status={task.status} /> : <TaskProjectChip task={task} />}
          <span className="task-time">{taskRelativeTime(task.updatedAt)}</span>
          <SubtaskCountToggle subtasks={task.subtasks} open={open} onToggle={toggle} />
        </span>
      </div>
      <InlineSubtasks task={task} open={open} />
    </li>
  );
}

export function TaskListView({ groups, c }: { groups: readonly TaskSection[]; c: LayoutCommon }) {
  const [folded, setFolded] = useState<ReadonlySet<string>>(new Set());
  if (groups.length === 1 && groups[0].key === "all")
    return (
      <ul className="task-list" aria-label="Tasks">
        {groups[0].tasks.map((t) => (
          <TaskListRow key={t.id} task={t} c={c} />
        ))}
      </ul>
    );
  return (
    <div className="task-list-groups">
      {groups.map((g) => {
        const isFolded = folded.has(g.key);
        return (
          <section key={g.key} className="task-group" aria-label={g.label} data-group={g.key}>
            <button
              type="button"
              className="task-group-header"
              aria-expanded={!isFolded}
              onClick={() =>
                setFolded((f) => {
                  const next = new Set(f);
                  if (next.has(g.key)) next.delete(g.key);
                  else next.add(g.key);
                  return next;
                })
              }
            >
              {isFolded ? <ChevronRight size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
              <GroupIcon group={g} />
              <span>{g.label}</span>
              <span className="task-group-count">{g.tasks.length}</span>
            </button>
            {!isFolded && (
              <ul className="task-list">
                {g.tasks.map((t) => (
                  <TaskListRow key={t.id} task={t} c={c} />
                ))}
              </ul>
            )}
          </section>
        );
      })}
    </div>
  );
}

// ---- table ----------------------------------------------------------------------------

export function TaskTableView({ tasks, c, state, onState }: { tasks: readonly TaskRecord[]; c: LayoutCommon; state: TableState; onState(next: TableState): void }) {
  const [live, setLive] = useState<{ column: TableColumn; width: number } | null>(null);
  const columns = TABLE_COLUMNS.filter((col) => !state.hidden.includes(col.key));
  const widthOf = (key: TableColumn) => (live?.column === key ? live.width : state.widths[key]);
  const total = columns.reduce((sum, col) => sum + widthOf(col.key), 0);
  const groups = taskGroups(sortTasksForTable(tasks, state.sort), c.grouping);
  const fold = (key: string) => onState({ ...state, collapsed: state.collapsed.includes(key) ? state.collapsed.filter((k) => k !== key) : [...state.collapsed, key] });
  const resize = (key: TableColumn) => (e: ReactPointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const start = state.widths[key];
    let width = start;
    const move = (m: PointerEvent) => {
      width = clampColumnWidth(key, start + m.clientX - startX);
      setLive({ column: key, width });
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setLive(null);
      onState({ ...state, widths: { ...state.widths, [key]: clampColumnWidth(key, width) } });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  const cell = (t: TaskRecord, key: TableColumn) => {
    switch (key) {
      case "title":
        return <span className="task-cell-title">{t.title}</span>;
      case "status":
        return <TaskStatusMenu status={t.status} onChange={(s) => c.onStatus(t, s, document.querySelector(`[data-table-task="${t.id}"]`))} />;
      case "project":
        return <TaskProjectChip task={t} />;
      case "tags":
        return <TagChips tags={t.tags} max={3} onTag={c.onTag} />;
      case "updated":
        return taskRelativeTime(t.updatedAt);
      case "completed":
        return taskRelativeTime(t.completedAt);
    }
  };
  return (
    <div className="task-table-scroll">
      <table className="task-table" style={{ width: total, minWidth: "100%" }}>
        <colgroup>
          {columns.map((col) => (
            <col key={col.key} style={{ width: widthOf(col.key) }} />
          ))}
        </colgroup>
        <thead>
          <tr>
            {columns.map((col) => {
              const sorted = state.sort.column === col.key;
              return (
                <th key={col.key} aria-sort={sorted ? (state.sort.dir === "asc" ? "ascending" : "descending") : undefined}>
                  <button type="button" className="task-th" onClick={() => onState({ ...state, sort: nextTableSort(state.sort, col.key) })}>
                    {col.header}
                    {sorted && <span aria-hidden>{state.sort.dir === "asc" ? " ↑" : " ↓"}</span>}
                  </button>
                  <span className="task-col-resize" role="separator" aria-label={`Resize ${col.header} column`} onPointerDown={resize(col.key)} />
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {groups.map((g) => {
            const folded = state.collapsed.includes(g.key);
            return [
              g.key !== "all" && (
                <tr key={`group:${g.key}`} className="task-table-group">
                  <td colSpan={columns.length}>
                    <button type="button" aria-expanded={!folded} onClick={() => fold(g.key)}>
                      {folded ? <ChevronRight size={12} aria-hidden /> : <ChevronDown size={12} aria-hidden />}
                      <GroupIcon group={g} /> {g.label} <span className="task-group-count">{g.tasks.length}</span>
                    </button>
                  </td>
                </tr>
              ),
              ...(folded
                ? []
                : g.tasks.map((t) => (
                    <tr
                      key={t.id}
                      data-table-task={t.id}
                      data-archived={t.archivedAt !== undefined || undefined}
                      aria-selected={c.selectedId === t.id}
                      onClick={(e) => {
                        if ((e.target as Element).closest("button")) return;
                        c.onSelect(t);
                      }}
                      onContextMenu={(e) => {
                        e.preventDefault();
                        c.onMenu(t, e.clientX, e.clientY);
                      }}
                    >
                      {columns.map((col) => (
                        <td key={col.key}>{cell(t, col.key)}</td>
                      ))}
                    </tr>
                  ))),
            ];
          })}
        </tbody>
      </table>
    </div>
  );
}

// ---- board ----------------------------------------------------------------------------

export interface BoardColumnModel {
  key: string;
  label: string;
  status?: TaskStatus;
  projectCwd?: string;
  icon: TaskSection;
  tasks: TaskRecord[];
}

/** The board's columns: the chosen statuses (all when none) or the project groups, in the saved order. */
export function boardColumns(tasks: readonly TaskRecord[], grouping: TaskGrouping, statuses: readonly TaskStatus[], saved: readonly string[]): BoardColumnModel[] {
  const groups: TaskSection[] =
    grouping === "project"
      ? taskGroups(tasks, "project")
      : (["todo", "in_progress", "blocked", "review", "completed"] as TaskStatus[])
          .filter((s) => !statuses.length || statuses.includes(s))
          .map((s) => ({ key: `status:${s}`, label: TASK_STATUS_LABELS[s], status: s, tasks: tasks.filter((t) => t.status === s) }));
  return orderGroups(groups, saved).map((g) => ({ key: g.key, label: g.label, status: g.status, projectCwd: g.projectCwd, icon: g, tasks: boardColumnOrder(g.tasks) }));
}

export interface BoardDrop {
  task: TaskRecord;
  column: BoardColumnModel;
  fromColumn: string;
  updates: { id: string; sortOrder: number }[];
}

/** What a drop of a card at an index of a column saves, or null when the card stays where it is. */
export function boardDrop(columns: readonly BoardColumnModel[], taskId: string, toKey: string, index: number): BoardDrop | null {
  const from = columns.find((col) => col.tasks.some((t) => t.id === taskId));
  const to = columns.find((col) => col.key === toKey);
  if (!from || !to) return null;
  const task = from.tasks.find((t) => t.id === taskId)!;
  if (from.key === to.key) {
    const at = to.tasks.findIndex((t) => t.id === taskId);
    const without = index > at ? index - 1 : index;
    if (without === at) return null;
    return { task, column: to, fromColumn: from.key, updates: reorderBoardColumn(to.tasks, taskId, without, task) };
  }
  return { task, column: to, fromColumn: from.key, updates: reorderBoardColumn(to.tasks, taskId, index, task) };
}

interface Drag {
  id: string;
  x: number;
  y: number;
  column: string | null;
  index: number;
  started: boolean;
}

function TaskBoardCard({ task, c, onPress, dragging }: { task: TaskRecord; c: LayoutCommon; onPress(e: ReactPointerEvent, task: TaskRecord): void; dragging: boolean }) {
  const [open, toggle] = useExpandedSubtasks(task.id);
  return (
    <div
      className="task-card"
      role="button"
      tabIndex={0}
      data-task-card={task.id}
      data-dragging={dragging || undefined}
      data-archived={task.archivedAt !== undefined || undefined}
      aria-current={c.selectedId === task.id || undefined}
      onPointerDown={(e) => onPress(e, task)}
      onClick={() => c.onSelect(task)}
      onKeyDown={(e) => {
        if (e.key === "Enter") c.onSelect(task);
      }}
      onContextMenu={(e: ReactMouseEvent) => {
        e.preventDefault();
        c.onMenu(task, e.clientX, e.clientY);
      }}
    >
      <span className="task-card-title">{task.title}</span>
      <span className="task-card-meta">
        {c.grouping === "project" ? <StatusLabel status={task.status} /> : <TaskProjectChip task={task} />}
        {showsDoneChip(task, c.day, c.today) && task.completedAt ? <DoneChip completedAt={task.completedAt} /> : <FocusChip task={task} today={c.today} />}
        <TagChips tags={task.tags} max={2} onTag={c.onTag} />
        <span className="task-time">{taskRelativeTime(task.updatedAt)}</span>
        <SubtaskCountToggle subtasks={task.subtasks} open={open} onToggle={toggle} />
      </span>
      <InlineSubtasks task={task} open={open} />
      <span className="task-card-status">
        <TaskStatusMenu status={task.status} iconOnly onChange={(s) => c.onStatus(task, s, document.querySelector(`[data-task-card="${task.id}"]`))} />
      </span>
    </div>
  );
}

export function TaskBoardView({
  columns,
  c,
  onDrop,
  onColumnOrder,
}: {
  columns: readonly BoardColumnModel[];
  c: LayoutCommon;
  onDrop(drop: BoardDrop, target: Element | null): void;
  onColumnOrder(keys: string[]): void;
}) {
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const justDragged = useRef(false);
  const columnsRef = useRef(columns);
  columnsRef.current = columns;
  const [columnDrag, setColumnDrag] = useState<string | null>(null);

  useEffect(() => {
    if (!drag?.started) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      dragRef.current = null;
      setDrag(null);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [drag?.started]);

  const target = (x: number, y: number, id: string): { column: string | null; index: number } => {
    const el = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-board-column-key]");
    if (!el) return { column: null, index: 0 };
    const cards = [...el.querySelectorAll<HTMLElement>("[data-task-card]")];
    let index = cards.length;
    for (let i = 0; i < cards.length; i++) {
      const r = cards[i].getBoundingClientRect();
      if (r.top + r.height / 2 > y) {
        index = i;
        break;
      }
    }
    // The dragged card itself counts for its own column's positions.
    void id;
    return { column: el.dataset.boardColumnKey ?? null, index };
  };

  const onPress = (e: ReactPointerEvent, task: TaskRecord) => {
    if (e.button !== 0 || (e.target as Element).closest("button, a, input, .inline-subtasks")) return;
    const start = { x: e.clientX, y: e.clientY };
    dragRef.current = { id: task.id, x: e.clientX, y: e.clientY, column: null, index: 0, started: false };
    const move = (m: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      if (!d.started && Math.hypot(m.clientX - start.x, m.clientY - start.y) < 4) return;
      const t = target(m.clientX, m.clientY, task.id);
      const next = { ...d, started: true, x: m.clientX, y: m.clientY, ...t };
      dragRef.current = next;
      setDrag(next);
      document.body.dataset.taskDragging = "";
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      delete document.body.dataset.taskDragging;
      const d = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (!d?.started) return;
      justDragged.current = true;
      setTimeout(() => (justDragged.current = false), 0);
      if (!d.column) return;
      const drop = boardDrop(columnsRef.current, d.id, d.column, d.index);
      if (drop) onDrop(drop, document.querySelector(`[data-board-column-key="${CSS.escape(d.column)}"]`));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const select = (task: TaskRecord) => {
    if (!justDragged.current) c.onSelect(task);
  };
  const common = { ...c, onSelect: select };
  const dragged = drag?.started ? columns.flatMap((col) => col.tasks).find((t) => t.id === drag.id) : undefined;
  const keys = columns.map((col) => col.key);

  if (!columns.length) return <div className="tasks-message">{c.grouping === "project" ? "No project columns to show." : "No columns shown. Choose statuses in the Status filter."}</div>;
  return (
    <div className="task-board" data-dragging={drag?.started || undefined}>
      <BoardColumns
        wrapBelow={260}
        columns={columns.map((col) => ({
          id: col.key,
          label: col.label,
          icon: <GroupIcon group={col.icon} />,
          count: col.tasks.length,
          fillMin: 260,
          highlighted: drag?.started && drag.column === col.key,
          columnProps: {
            "data-board-column-key": col.key,
            onDragOver: (e) => {
              if (columnDrag) e.preventDefault();
            },
            onDrop: (e) => {
              if (!columnDrag || columnDrag === col.key) return;
              e.preventDefault();
              const r = e.currentTarget.getBoundingClientRect();
              const after = e.clientX > r.left + r.width / 2;
              const before = after ? (keys[keys.indexOf(col.key) + 1] ?? null) : col.key;
              onColumnOrder(moveGroupKey(keys, columnDrag, before === columnDrag ? null : before));
              setColumnDrag(null);
            },
          } as React.HTMLAttributes<HTMLElement>,
          handle: (
            <button
              type="button"
              className="task-column-handle"
              draggable
              aria-label={`Move ${col.label} column`}
              title="Drag to reorder (or use ← →)"
              onDragStart={(e) => {
                e.dataTransfer.effectAllowed = "move";
                e.dataTransfer.setData("text/plain", col.key);
                setColumnDrag(col.key);
              }}
              onDragEnd={() => setColumnDrag(null)}
              onKeyDown={(e) => {
                const at = keys.indexOf(col.key);
                if (e.key === "ArrowLeft" && at > 0) {
                  e.preventDefault();
                  onColumnOrder(moveGroupKey(keys, col.key, keys[at - 1]));
                } else if (e.key === "ArrowRight" && at < keys.length - 1) {
                  e.preventDefault();
                  onColumnOrder(moveGroupKey(keys, col.key, keys[at + 2] ?? null));
                }
              }}
            >
              <GripVertical size={12} aria-hidden />
            </button>
          ),
          children: (
            <>
              {!col.tasks.length && <div className="tasks-column-empty">No tasks</div>}
              {col.tasks.map((t, i) => (
                <div key={t.id} className="task-card-slot">
                  {drag?.started && drag.column === col.key && drag.index === i && <div className="task-drop-line" />}
                  <TaskBoardCard task={t} c={common} onPress={onPress} dragging={drag?.started === true && drag.id === t.id} />
                </div>
              ))}
              {drag?.started && drag.column === col.key && drag.index >= col.tasks.length && <div className="task-drop-line" />}
            </>
          ),
        }))}
      />
      {dragged && drag && (
        <div className="task-card task-card-ghost" style={{ left: drag.x + 8, top: drag.y + 8 }} aria-hidden>
          <span className="task-card-title">{dragged.title}</span>
        </div>
      )}
    </div>
  );
}
