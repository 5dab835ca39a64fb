// The lists of the "!" and "#" pickers above the composer: saved prompts and
// Todo tasks, each with the first lines of its text.

import { useMemo, type ReactNode } from "react";
import { PROMPT_PICKER_EMPTY, promptDisplayTitle, type SavedPrompt, type TriggerPicker, type TriggerSource } from "../prompts";
import { cachedTasks, listTasks, onTasksChanged, rankTaskCandidates, TASK_PICKER_EMPTY, TASK_TRIGGER, taskPickerCandidates, type TaskCandidate, type TaskRecord } from "../tasks";
import { PickerRows } from "./TokenPicker";

export function useTaskSource(folder: string): TriggerSource<TaskRecord, TaskCandidate> {
  return useMemo(
    () => ({
      trigger: TASK_TRIGGER,
      cached: cachedTasks,
      load: listTasks,
      subscribe: onTasksChanged,
      rank: (items, query) => rankTaskCandidates(items, query, folder),
      isEmpty: (items) => taskPickerCandidates(items, folder).length === 0,
      failure: "Could not load tasks for #:",
    }),
    [folder],
  );
}

interface MenuProps<R> {
  picker: TriggerPicker<R>;
  onPick(match: R): void;
}

function TriggerMenu<R>({ picker, onPick, data, label, empty, rowKey, row }: MenuProps<R> & { data: string; label: string; empty: string; rowKey(r: R): string; row(r: R, i: number): ReactNode }) {
  const rows = picker.matches;
  return (
    <div className="composer-picker composer-picker-tall" {...{ [`data-${data}`]: "" }}>
      <PickerRows
        label={label}
        empty={empty}
        count={rows.length}
        active={picker.active}
        onHover={picker.setActive}
        onChoose={(i) => onPick(rows[i])}
        rowKey={(i) => rowKey(rows[i])}
        row={(i) => row(rows[i], i)}
      />
    </div>
  );
}

export function PromptMenu(props: MenuProps<SavedPrompt>) {
  return (
    <TriggerMenu
      {...props}
      data="prompt-picker"
      label="Saved prompts"
      empty={PROMPT_PICKER_EMPTY}
      rowKey={(p) => p.id}
      row={(p) => (
        <>
          <span className="composer-picker-line">
            <span className="composer-picker-dim">!</span>
            <span className="composer-picker-name" data-prompt={p.id}>
              {promptDisplayTitle(p)}
            </span>
            {p.pinned && <span className="composer-picker-dim">Pinned</span>}
          </span>
          <span className="composer-picker-body">{p.body}</span>
        </>
      )}
    />
  );
}

export function TaskMenu(props: MenuProps<TaskCandidate>) {
  const rows = props.picker.matches;
  return (
    <TriggerMenu
      {...props}
      data="task-picker"
      label="Tasks"
      empty={TASK_PICKER_EMPTY}
      rowKey={(c) => c.task.id}
      row={({ task, group }, i) => (
        <>
          {(i === 0 || rows[i - 1].group !== group) && <span className="composer-picker-group">{group === "project" ? "This project" : "Personal"}</span>}
          <span className="composer-picker-name" data-task={task.id}>
            {task.title || "Untitled"}
          </span>
          {task.body.trim() && <span className="composer-picker-body">{task.body.trim()}</span>}
        </>
      )}
    />
  );
}
