// The task form shared by the ClickUp task panel and new-task panel.

import type { ClickupList, ClickupPriority, ClickupUser } from "../client";
import { dueBeforeStart, formatDateInput, parseDateInput, sortedStatuses, type ClickupTaskForm } from "../form";
import { PRIORITY_LOOK } from "../page";

export function TaskFormFields({
  form,
  onChange,
  meta,
  members,
  disabled,
}: {
  form: ClickupTaskForm;
  onChange(next: ClickupTaskForm): void;
  meta: ClickupList | null;
  members: ClickupUser[];
  disabled: boolean;
}) {
  const statuses = sortedStatuses(meta).map((s) => s.status);
  if (form.status && !statuses.includes(form.status)) statuses.unshift(form.status);
  const set = (change: Partial<ClickupTaskForm>) => onChange({ ...form, ...change });
  const strangers = form.assigneeIds.filter((id) => !members.some((m) => m.id === id));
  return (
    <div className="clickup-form">
      <label>
        Name
        <input value={form.name} maxLength={1000} disabled={disabled} onChange={(e) => set({ name: e.target.value })} />
      </label>
      <label>
        Description (Markdown)
        <textarea rows={5} value={form.description} maxLength={20000} disabled={disabled} onChange={(e) => set({ description: e.target.value })} />
      </label>
      <fieldset className="clickup-assignees" disabled={disabled}>
        <legend>Assignees</legend>
        {members.length === 0 && strangers.length === 0 ? <span className="clickup-muted">No members to pick from</span> : null}
        {members.map((m) => (
          <label key={m.id} title={m.email}>
            <input
              type="checkbox"
              checked={form.assigneeIds.includes(m.id)}
              onChange={(e) => set({ assigneeIds: e.target.checked ? [...form.assigneeIds, m.id] : form.assigneeIds.filter((id) => id !== m.id) })}
            />
            {m.username}
          </label>
        ))}
        {strangers.map((id) => (
          <label key={id}>
            <input type="checkbox" checked onChange={() => set({ assigneeIds: form.assigneeIds.filter((x) => x !== id) })} />
            {`Member ${id}`}
          </label>
        ))}
        {form.assigneeIds.length > 0 ? (
          <button type="button" onClick={() => set({ assigneeIds: [] })}>
            No one
          </button>
        ) : null}
      </fieldset>
      <div className="clickup-form-row">
        {(["startDate", "dueDate"] as const).map((key) => (
          <label key={key}>
            {key === "startDate" ? "Start date" : "Due date"}
            <input
              type="date"
              disabled={disabled}
              value={formatDateInput(form[key])}
              min={key === "dueDate" && form.startDate !== null ? formatDateInput(form.startDate) : undefined}
              onChange={(e) => set({ [key]: e.target.value ? parseDateInput(e.target.value) : null })}
            />
          </label>
        ))}
      </div>
      {dueBeforeStart(form) ? (
        <p role="alert" className="clickup-error">
          Due date is before the start date.
        </p>
      ) : null}
      <div className="clickup-form-row">
        <label>
          Priority
          <select value={form.priority ?? ""} disabled={disabled} onChange={(e) => set({ priority: e.target.value ? (Number(e.target.value) as ClickupPriority) : null })}>
            <option value="">No priority</option>
            {[1, 2, 3, 4].map((p) => (
              <option key={p} value={p}>
                {PRIORITY_LOOK[p].label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Status
          <select value={form.status} disabled={disabled || statuses.length === 0} onChange={(e) => set({ status: e.target.value })}>
            {statuses.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
      </div>
    </div>
  );
}
