// The task form shared by the ClickUp task panel and new-task panel: the
// date buttons with their picker and "Clear", and choices that offer a search
// once they hold more than seven entries.

import { useState } from "react";
import { ChevronLeft, ChevronRight } from "../../lib/icons";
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
  const [memberSearch, setMemberSearch] = useState("");
  const needle = memberSearch.trim().toLowerCase();
  const shownMembers = needle ? members.filter((m) => m.username.toLowerCase().includes(needle) || m.email.toLowerCase().includes(needle)) : members;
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
        <legend>{form.assigneeIds.length > 0 ? `Assignees · ${form.assigneeIds.length} people` : "Assignees"}</legend>
        {members.length === 0 && strangers.length === 0 ? <span className="clickup-muted">No members to pick from</span> : null}
        {members.length > SEARCH_FROM ? (
          <input type="search" className="clickup-choice-search" placeholder="Search members" aria-label="Search members" value={memberSearch} onChange={(e) => setMemberSearch(e.target.value)} />
        ) : null}
        {shownMembers.map((m) => (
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
          <DateField
            key={key}
            label={key === "startDate" ? "Start date" : "Due date"}
            value={form[key]}
            min={key === "dueDate" ? form.startDate : null}
            disabled={disabled}
            onChange={(value) => set({ [key]: value })}
          />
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
        <SearchableChoice label="Status" searchLabel="Search statuses" value={form.status} options={statuses.map((x) => ({ value: x, label: x }))} disabled={disabled || statuses.length === 0} onChange={(status) => set({ status })} />
      </div>
    </div>
  );
}

/** Choices longer than this get a search field. */
export const SEARCH_FROM = 7;

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** A date as day, short English month and year ("3 Jan 2027"), or "No date". */
export function dateButtonText(time: number | null): string {
  if (time === null || !Number.isFinite(time) || time <= 0) return "No date";
  const d = new Date(time);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

const MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"];
const pad = (n: number) => String(n).padStart(2, "0");

/** The days of a month as local midnights, after the blanks that put the 1st under its weekday (Monday first). */
export function monthCells(year: number, month: number): (number | null)[] {
  const lead = (new Date(year, month, 1).getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const cells: (number | null)[] = Array.from({ length: lead }, () => null);
  for (let d = 1; d <= days; d++) cells.push(parseDateInput(`${year}-${pad(month + 1)}-${pad(d)}`));
  return cells;
}

/** A date button opening a month of day buttons; "Clear" removes a set date. Days before `min` cannot be picked. */
function DateField({ label, value, min, disabled, onChange }: { label: string; value: number | null; min: number | null; disabled: boolean; onChange(value: number | null): void }) {
  const [open, setOpen] = useState(false);
  const choose = (next: number | null) => {
    onChange(next);
    setOpen(false);
  };
  return (
    <div className="clickup-date-field">
      <span>{label}</span>
      <button type="button" aria-label={`${label}: ${dateButtonText(value)}`} aria-expanded={open} disabled={disabled} onClick={() => setOpen((o) => !o)}>
        {dateButtonText(value)}
      </button>
      {open && !disabled ? <MonthPicker label={label} value={value} min={min} onPick={choose} onClose={() => setOpen(false)} /> : null}
    </div>
  );
}

function MonthPicker({ label, value, min, onPick, onClose }: { label: string; value: number | null; min: number | null; onPick(value: number | null): void; onClose(): void }) {
  const first = new Date(value ?? min ?? Date.now());
  const [shown, setShown] = useState({ year: first.getFullYear(), month: first.getMonth() });
  const today = parseDateInput(formatDateInput(Date.now()));
  const move = (by: number) => setShown(({ year, month }) => ({ year: year + Math.floor((month + by) / 12), month: (((month + by) % 12) + 12) % 12 }));
  return (
    <div
      className="clickup-date-picker"
      role="dialog"
      aria-label={label}
      onKeyDown={(e) => {
        if (e.key !== "Escape") return;
        e.stopPropagation();
        onClose();
      }}
    >
      <div className="clickup-date-head">
        <button type="button" aria-label="Earlier month" onClick={() => move(-1)}>
          <ChevronLeft size={14} />
        </button>
        <span aria-live="polite">{`${MONTH_NAMES[shown.month]} ${shown.year}`}</span>
        <button type="button" aria-label="Later month" onClick={() => move(1)}>
          <ChevronRight size={14} />
        </button>
      </div>
      <div className="clickup-date-grid" role="grid" aria-label={`${MONTH_NAMES[shown.month]} ${shown.year}`}>
        {WEEKDAYS.map((d) => (
          <span key={d} className="clickup-date-weekday" aria-hidden>
            {d}
          </span>
        ))}
        {monthCells(shown.year, shown.month).map((day, i) =>
          day === null ? (
            <span key={`blank-${i}`} />
          ) : (
            <button
              key={day}
              type="button"
              className="clickup-date-day"
              aria-label={dateButtonText(day)}
              aria-pressed={value !== null && formatDateInput(value) === formatDateInput(day)}
              data-today={day === today || undefined}
              disabled={min !== null && day < parseDateInput(formatDateInput(min))!}
              onClick={() => onPick(parseDateInput(formatDateInput(day)))}
            >
              {new Date(day).getDate()}
            </button>
          ),
        )}
      </div>
      {value !== null ? (
        <button type="button" className="clickup-date-clear" onClick={() => onPick(null)}>
          Clear
        </button>
      ) : null}
    </div>
  );
}

/** A single choice; with more than seven entries a search narrows the list. */
export function SearchableChoice({ label, searchLabel, value, options, disabled, onChange }: { label: string; searchLabel: string; value: string; options: { value: string; label: string }[]; disabled: boolean; onChange(value: string): void }) {
  const [search, setSearch] = useState("");
  const needle = search.trim().toLowerCase();
  const shown = needle ? options.filter((o) => o.label.toLowerCase().includes(needle) || o.value === value) : options;
  return (
    <label>
      {label}
      {options.length > SEARCH_FROM ? (
        <input type="search" className="clickup-choice-search" placeholder={searchLabel} aria-label={searchLabel} value={search} disabled={disabled} onChange={(e) => setSearch(e.target.value)} />
      ) : null}
      <select value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {shown.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}
