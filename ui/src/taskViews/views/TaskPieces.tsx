// The small task pieces the Task Manager's layouts and the editor share:
// status icon and menu, chips, subtask toggle and lists, the "today" hook
// and the window's unfolded subtasks.

import { useEffect, useRef, useState, useSyncExternalStore, type MouseEvent } from "react";
import { ContextMenu, type MenuItem } from "../../files";
import { AlertCircle, Check, CheckCircle, ChevronDown, ChevronUp, Circle, CircleDot, Eye, Trash2 } from "../../lib/icons";
import { isProjectFolder, projectName } from "../../lib/paths";
import {
  clockTime,
  focusChip,
  localDay,
  MAX_SUBTASKS,
  moveSubtask,
  newSubtask,
  removeSubtask,
  subtaskProgress,
  SUBTASK_TITLE_MAX,
  TASK_STATUSES,
  TASK_STATUS_LABELS,
  toggleSubtask,
  updateSubtask,
  updateTask,
  type Subtask,
  type TaskRecord,
  type TaskStatus,
} from "../../tasks";

const STATUS_ICONS = { todo: Circle, in_progress: CircleDot, blocked: AlertCircle, review: Eye, completed: CheckCircle } as const;

export function TaskStatusIcon({ status, size = 14 }: { status: TaskStatus; size?: number }) {
  const Icon = STATUS_ICONS[status];
  return <Icon size={size} className="task-status-icon" data-task-status={status} aria-hidden />;
}

export function StatusLabel({ status }: { status: TaskStatus }) {
  return (
    <span className="task-status-label" data-task-status={status}>
      <TaskStatusIcon status={status} size={12} />
      {TASK_STATUS_LABELS[status]}
    </span>
  );
}

export const statusMenuItems = (current: TaskStatus): MenuItem[] =>
  TASK_STATUSES.map((s) => ({ kind: "item", id: `status:${s}`, label: TASK_STATUS_LABELS[s], icon: <TaskStatusIcon status={s} />, checked: s === current }));

/** A button with the status that opens the five statuses. */
export function TaskStatusMenu({ status, onChange, iconOnly = false, disabled = false }: { status: TaskStatus; onChange(status: TaskStatus): void; iconOnly?: boolean; disabled?: boolean }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <button
        type="button"
        className="task-status-menu"
        data-task-status={status}
        aria-label={`Status: ${TASK_STATUS_LABELS[status]}`}
        aria-haspopup="menu"
        disabled={disabled}
        onClick={(e) => {
          e.stopPropagation();
          setAnchor(e.currentTarget);
        }}
        onPointerDown={(e) => e.stopPropagation()}
      >
        <TaskStatusIcon status={status} />
        {!iconOnly && <span>{TASK_STATUS_LABELS[status]}</span>}
      </button>
      {anchor && (
        <ContextMenu
          anchor={anchor}
          ariaLabel="Task status"
          items={statusMenuItems(status)}
          onPick={(id) => {
            setAnchor(null);
            const next = id.slice("status:".length) as TaskStatus;
            if (next !== status) onChange(next);
          }}
          onClose={() => setAnchor(null)}
        />
      )}
    </>
  );
}

/** Today's local day, renewed a second after each local midnight. */
export function useToday(): string {
  const [today, setToday] = useState(() => localDay());
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout>;
    const arm = () => {
      const now = new Date();
      const next = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 0, 0, 1);
      timer = setTimeout(() => {
        setToday(localDay());
        arm();
      }, next.getTime() - now.getTime());
    };
    arm();
    return () => clearTimeout(timer);
  }, []);
  return today;
}

// ---- unfolded subtasks, shared by the window ------------------------------------------

const EXPANDED_KEY = "orvex.tasks.expandedSubtasks";
const expandedListeners = new Set<() => void>();
let expanded: ReadonlySet<string> | null = null;
function readExpanded(): ReadonlySet<string> {
  if (expanded) return expanded;
  try {
    const value: unknown = JSON.parse(localStorage.getItem(EXPANDED_KEY) ?? "[]");
    expanded = new Set(Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
  } catch {
    expanded = new Set();
  }
  return expanded;
}
function toggleExpanded(id: string) {
  const next = new Set(readExpanded());
  if (next.has(id)) next.delete(id);
  else next.add(id);
  expanded = next;
  try {
    localStorage.setItem(EXPANDED_KEY, JSON.stringify([...next]));
  } catch {
    // kept for this window only
  }
  for (const l of [...expandedListeners]) l();
}
const subscribeExpanded = (l: () => void) => {
  expandedListeners.add(l);
  return () => void expandedListeners.delete(l);
};

export function useExpandedSubtasks(id: string): [boolean, () => void] {
  const open = useSyncExternalStore(subscribeExpanded, () => readExpanded().has(id));
  return [open, () => toggleExpanded(id)];
}

// ---- chips ----------------------------------------------------------------------------

export function FocusChip({ task, today }: { task: Pick<TaskRecord, "focusDate" | "focusDays" | "createdAt">; today: string }) {
  const chip = focusChip(task, today);
  if (!chip) return null;
  return (
    <span className="task-chip task-focus-chip" data-past={chip.past || undefined} title={chip.title}>
      {chip.label}
    </span>
  );
}

export function DoneChip({ completedAt }: { completedAt: number }) {
  const time = clockTime(completedAt);
  return (
    <span className="task-chip task-done-chip" title={`Completed at ${time}`}>
      <Check size={11} aria-hidden /> Done {time}
    </span>
  );
}

export function TagChips({ tags, max, onTag }: { tags: readonly string[]; max: number; onTag?(tag: string): void }) {
  if (!tags.length) return null;
  const rest = tags.length - max;
  return (
    <span className="task-tags">
      {tags.slice(0, max).map((tag) => (
        <button
          key={tag}
          type="button"
          className="task-tag"
          title={`Filter by #${tag}`}
          aria-label={`Filter by tag #${tag}`}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            onTag?.(tag);
          }}
        >
          #{tag}
        </button>
      ))}
      {rest > 0 && <span className="task-tag-more">+{rest}</span>}
    </span>
  );
}

export function TaskProjectChip({ task }: { task: Pick<TaskRecord, "projectCwd"> }) {
  const project = task.projectCwd && isProjectFolder(task.projectCwd) ? task.projectCwd : null;
  return (
    <span className="task-chip task-project-chip" title={project ?? "Personal"}>
      {project ? projectName(project) : "Personal"}
    </span>
  );
}

// ---- subtasks -------------------------------------------------------------------------

export function SubtaskCountToggle({ subtasks, open, onToggle }: { subtasks: readonly Subtask[]; open: boolean; onToggle(): void }) {
  const { done, total } = subtaskProgress(subtasks);
  if (!total) return null;
  const stop = (e: MouseEvent | React.PointerEvent) => e.stopPropagation();
  return (
    <button
      type="button"
      className="subtask-count"
      data-all-done={done === total || undefined}
      aria-label={`${done} of ${total} subtasks done. ${open ? "Hide" : "Show"} subtasks`}
      aria-expanded={open}
      title={open ? "Hide subtasks" : "Show subtasks"}
      onPointerDown={stop}
      onClick={(e) => {
        stop(e);
        onToggle();
      }}
    >
      {done}/{total}
    </button>
  );
}

export function InlineSubtasks({ task, open }: { task: TaskRecord; open: boolean }) {
  const [shown, setShown] = useState<Subtask[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  if (!open) return null;
  const list = shown ?? task.subtasks;
  const change = (next: Subtask[]) => {
    const mine = ++latest.current;
    setShown(next);
    setError(null);
    updateTask(task.id, { subtasks: next }).then(
      () => mine === latest.current && setShown(null),
      (e: unknown) => {
        if (mine !== latest.current) return;
        setShown(null);
        setError(`Couldn't save the subtask: ${e instanceof Error ? e.message : String(e)}`);
      },
    );
  };
  return (
    <div className="inline-subtasks" onClick={(e) => e.stopPropagation()} onPointerDown={(e) => e.stopPropagation()}>
      <SubtaskList subtasks={list} editable={false} onChange={change} />
      {error && (
        <div className="task-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}

export function SubtaskList({ subtasks, onChange, editable }: { subtasks: readonly Subtask[]; onChange?(next: Subtask[]): void; editable: boolean }) {
  const [draft, setDraft] = useState("");
  const full = subtasks.length >= MAX_SUBTASKS;
  const add = () => {
    const title = draft.trim();
    if (!title || full) return;
    setDraft("");
    onChange?.([...subtasks, newSubtask(title)]);
  };
  return (
    <ul className="subtask-list" aria-label="Subtasks">
      {subtasks.map((s, i) => (
        <SubtaskRow
          key={s.id}
          subtask={s}
          first={i === 0}
          last={i === subtasks.length - 1}
          editable={editable}
          onToggle={onChange && (() => onChange(toggleSubtask(subtasks, s.id)))}
          onChange={onChange && ((patch) => onChange(updateSubtask(subtasks, s.id, patch)))}
          onMove={onChange && ((step) => onChange(moveSubtask(subtasks, s.id, step)))}
          onRemove={onChange && (() => onChange(removeSubtask(subtasks, s.id)))}
        />
      ))}
      {editable && (
        <li className="subtask-add">
          <input
            aria-label="Add subtask"
            maxLength={SUBTASK_TITLE_MAX}
            disabled={full}
            placeholder={full ? `Up to ${MAX_SUBTASKS} subtasks` : "Add subtask"}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={add}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                e.preventDefault();
                add();
              }
            }}
          />
        </li>
      )}
    </ul>
  );
}

export function SubtaskRow(p: {
  subtask: Subtask;
  first: boolean;
  last: boolean;
  editable: boolean;
  onToggle?(): void;
  onChange?(patch: Partial<Omit<Subtask, "id">>): void;
  onMove?(step: -1 | 1): void;
  onRemove?(): void;
}) {
  const { subtask } = p;
  const [title, setTitle] = useState(subtask.title);
  useEffect(() => setTitle(subtask.title), [subtask.title]);
  const done = subtask.status === "completed";
  const leave = () => {
    const next = title.trim();
    if (!next) setTitle(subtask.title);
    else if (next !== subtask.title) p.onChange?.({ title: next });
  };
  return (
    <li className="subtask-row" data-done={done || undefined}>
      <input type="checkbox" aria-label={subtask.title} checked={done} disabled={!p.onToggle} onChange={() => p.onToggle?.()} />
      {p.editable ? (
        <input
          className="subtask-title"
          aria-label="Subtask title"
          maxLength={SUBTASK_TITLE_MAX}
          value={title}
          onChange={(e) => setTitle(e.target.value)}
          onBlur={leave}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            if (e.key === "Escape") {
              e.stopPropagation();
              setTitle(subtask.title);
            }
          }}
        />
      ) : (
        <span className="subtask-title">{subtask.title}</span>
      )}
      {p.editable && p.onChange && (
        <>
          <button type="button" aria-label="Move subtask up" title="Move up" disabled={p.first} onClick={() => p.onMove?.(-1)}>
            <ChevronUp size={12} aria-hidden />
          </button>
          <button type="button" aria-label="Move subtask down" title="Move down" disabled={p.last} onClick={() => p.onMove?.(1)}>
            <ChevronDown size={12} aria-hidden />
          </button>
          <button type="button" aria-label="Delete subtask" title="Delete" onClick={() => p.onRemove?.()}>
            <Trash2 size={12} aria-hidden />
          </button>
          <TaskStatusMenu status={subtask.status} onChange={(status) => p.onChange?.({ status })} />
        </>
      )}
      {!p.editable && p.onChange && (subtask.status === "todo" || subtask.status === "completed") ? null : !p.editable && subtask.status !== "todo" && subtask.status !== "completed" ? <StatusLabel status={subtask.status} /> : null}
    </li>
  );
}

/**
 * The search field at the top of a filter menu: typing (spaces included)
 * stays in the field; the arrows, Enter and Escape still drive the menu.
 */
export function MenuSearch({ value, label, placeholder = label, onChange }: { value: string; label: string; placeholder?: string; onChange(value: string): void }) {
  const field = useRef<HTMLInputElement>(null);
  // The menu takes the focus on its first frame; the field takes it back on the next.
  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => (second = requestAnimationFrame(() => field.current?.focus({ preventScroll: true }))));
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, []);
  return (
    <input
      ref={field}
      className="tasks-menu-search"
      aria-label={label}
      placeholder={placeholder}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (!["ArrowDown", "ArrowUp", "Enter", "Escape"].includes(e.key)) e.stopPropagation();
      }}
    />
  );
}
