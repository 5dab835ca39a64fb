// The card's task kind: the "Create" switch between a session and a task,
// the task form (status, focus date, tags) and saving the typed text as a
// task; the first non-blank line is its title, the rest its body.

import { createTask, localDay, quickTaskFromText, TASK_STATUS_LABELS, TASK_STATUSES, type QuickTaskForm, type TaskStatus } from "../tasks";

export type ComposerKind = "session" | "task";

export const TASK_PLACEHOLDER = "Task title (Shift+Enter for a description)…";

/** The next day after `day` ("YYYY-MM-DD"), in local time. */
function nextDay(day: string): string {
  const [y, m, d] = day.split("-").map(Number);
  return localDay(new Date(y, m - 1, d + 1, 12).getTime());
}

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

export function QuickTaskFields({ form, disabled, onChange }: { form: QuickTaskForm; disabled: boolean; onChange(form: QuickTaskForm): void }) {
  const today = localDay();
  const tomorrow = nextDay(today);
  const focus = form.focusDay === today ? "today" : form.focusDay === tomorrow ? "tomorrow" : form.focusDay ? "other" : "none";
  return (
    <div className="flex flex-wrap items-center gap-2 px-3 pt-2 text-[12px]" data-quick-task-form>
      <label className="flex items-center gap-1">
        <span className="opacity-60">Status</span>
        <select aria-label="Task status" disabled={disabled} className="rounded border border-[var(--color-border)] bg-transparent px-1 py-0.5" value={form.status} onChange={(e) => onChange({ ...form, status: e.target.value as TaskStatus })}>
          {TASK_STATUSES.map((s) => (
            <option key={s} value={s}>
              {TASK_STATUS_LABELS[s]}
            </option>
          ))}
        </select>
      </label>
      <label className="flex items-center gap-1">
        <span className="opacity-60">Focus</span>
        <select
          aria-label="Focus date"
          disabled={disabled}
          className="rounded border border-[var(--color-border)] bg-transparent px-1 py-0.5"
          value={focus}
          onChange={(e) => onChange({ ...form, focusDay: e.target.value === "today" ? today : e.target.value === "tomorrow" ? tomorrow : null })}
        >
          <option value="none">No focus date</option>
          <option value="today">Today</option>
          <option value="tomorrow">Tomorrow</option>
          {focus === "other" && <option value="other">{form.focusDay}</option>}
        </select>
      </label>
      <input
        aria-label="Task tags"
        placeholder="Tags"
        disabled={disabled}
        className="min-w-[120px] flex-1 rounded border border-[var(--color-border)] bg-transparent px-1.5 py-0.5 outline-none"
        value={form.tagsText}
        onChange={(e) => onChange({ ...form, tagsText: e.target.value })}
      />
    </div>
  );
}
