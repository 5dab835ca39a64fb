// The card's task kind: the "Create" switch between a session and a task,
// the task form (status, focus date, tags) and saving the typed text as a
// task; the first non-blank line is its title, the rest its body.

import { useRef, type KeyboardEvent } from "react";
import { Target, X } from "../lib/icons";
import { TaskStatusIcon } from "../taskViews";
import { createTask, localDay, quickTaskFromText, TASK_STATUS_LABELS, TASK_STATUSES, type QuickTaskForm, type TaskStatus } from "../tasks";

export type ComposerKind = "session" | "task";

export const TASK_PLACEHOLDER = "Task title (Shift+Enter for a description)…";

/** Saves the text as a task with the form's fields; nothing when no title can be read. */
export async function saveQuickTask(text: string, form: QuickTaskForm): Promise<boolean> {
  const task = quickTaskFromText(text, form);
  if (!task) return false;
  await createTask({ ...task, ...(form.projectCwd ? { projectCwd: form.projectCwd } : {}), ...(form.focusDay ? { focusDate: form.focusDay, today: localDay() } : {}) });
  return true;
}

export function CreateKindSwitch({ kind, disabled, onChange }: { kind: ComposerKind; disabled: boolean; onChange(kind: ComposerKind): void }) {
  return (
    <div role="radiogroup" aria-label="Create" className="flex items-center rounded-md border border-[var(--color-border)] p-0.5 text-[12px]">
      {(["task", "session"] as const).map((k) => (
        <button
          key={k}
          type="button"
          role="radio"
          aria-checked={kind === k}
          disabled={disabled}
          className={`rounded px-2 py-0.5 ${kind === k ? "bg-[var(--color-accent)] font-medium text-white" : "opacity-70 hover:opacity-100"}`}
          onClick={() => onChange(k)}
        >
          {k === "task" ? "Task" : "Session"}
        </button>
      ))}
    </div>
  );
}

/** The row under the text in task mode: status, focus day and tags. */
export function QuickTaskOptions({ form, disabled, onChange }: { form: QuickTaskForm; disabled: boolean; onChange(form: QuickTaskForm): void }) {
  const today = localDay();
  const radios = useRef<(HTMLButtonElement | null)[]>([]);
  const setStatus = (status: TaskStatus) => onChange({ ...form, status });
  const onStatusKey = (e: KeyboardEvent, index: number) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const count = TASK_STATUSES.length;
    const next = (index + (e.key === "ArrowRight" ? 1 : -1) + count) % count;
    setStatus(TASK_STATUSES[next]);
    radios.current[next]?.focus();
  };
  return (
    <div className="quick-task-options" data-quick-task-form>
      <div role="radiogroup" aria-label="Status" className="quick-task-status">
        {TASK_STATUSES.map((status, i) => {
          const chosen = form.status === status;
          return (
            <button
              key={status}
              ref={(el) => void (radios.current[i] = el)}
              type="button"
              role="radio"
              aria-checked={chosen}
              aria-label={TASK_STATUS_LABELS[status]}
              title={TASK_STATUS_LABELS[status]}
              tabIndex={chosen ? 0 : -1}
              disabled={disabled}
              data-task-status-option={status}
              data-chosen={chosen || undefined}
              onClick={() => setStatus(status)}
              onKeyDown={(e) => onStatusKey(e, i)}
            >
              <TaskStatusIcon status={status} size={13} />
              {chosen && <span>{TASK_STATUS_LABELS[status]}</span>}
            </button>
          );
        })}
      </div>
      {form.focusDay ? (
        <span className="quick-task-focus">
          <input
            type="date"
            aria-label="Focus day"
            min={today}
            disabled={disabled}
            value={form.focusDay}
            onChange={(e) => {
              const day = e.target.value;
              if (/^\d{4}-\d{2}-\d{2}$/.test(day)) onChange({ ...form, focusDay: day < today ? today : day });
            }}
          />
          <button type="button" aria-label="Remove focus day" title="Remove focus day" disabled={disabled} onClick={() => onChange({ ...form, focusDay: null })}>
            <X size={11} />
          </button>
        </span>
      ) : (
        <button type="button" className="quick-task-focus-add" title="Add to today's focus (change the day after)" disabled={disabled} onClick={() => onChange({ ...form, focusDay: today })}>
          <Target size={12} />
          <span>Focus</span>
        </button>
      )}
      <input
        className="quick-task-tags"
        aria-label="Tags, separated by spaces or commas"
        placeholder="Tags"
        disabled={disabled}
        value={form.tagsText}
        onChange={(e) => onChange({ ...form, tagsText: e.target.value })}
      />
    </div>
  );
}
