// A task in a workspace tab: loaded on mount and on every change of tasks in
// the window, shown in the full editor, or the deleted and error states.

import { useCallback, useEffect, useRef, useState } from "react";
import { LoaderCircle } from "../../lib/icons";
import { deleteTask, getTask, TASKS_CHANGED_EVENT, type TaskRecord } from "../../tasks";
import { TaskEditor } from "./TaskEditor";
import "../taskViews.css";

export interface TaskTabSurfaceProps {
  source: { taskId: string };
  projectCwd?: string;
  recents: readonly string[];
  onOpenSource?(sessionId: string, blockId?: string): Promise<void>;
}

type State = { kind: "loading" } | { kind: "ready"; task: TaskRecord } | { kind: "deleted" } | { kind: "error"; message: string };

export const TASK_DELETED = "This task was deleted.";

export function TaskTabSurface({ source, projectCwd, recents, onOpenSource }: TaskTabSurfaceProps) {
  const [state, setState] = useState<State>({ kind: "loading" });
  const latest = useRef(0);
  const load = useCallback(async () => {
    const mine = ++latest.current;
    try {
      const task = await getTask(source.taskId);
      if (mine !== latest.current) return;
      setState(task ? { kind: "ready", task } : { kind: "deleted" });
    } catch (e) {
      if (mine !== latest.current) return;
      const message = e instanceof Error ? e.message : String(e);
      // A task that shows keeps showing when a reload fails.
      setState((s) => (s.kind === "ready" ? s : { kind: "error", message }));
    }
  }, [source.taskId]);
  useEffect(() => {
    void load();
    const onChange = () => void load();
    window.addEventListener(TASKS_CHANGED_EVENT, onChange);
    return () => window.removeEventListener(TASKS_CHANGED_EVENT, onChange);
  }, [load]);
  if (state.kind === "loading")
    return (
      <div className="task-tab-message" aria-label="Loading task">
        <LoaderCircle size={16} className="spin" aria-hidden />
      </div>
    );
  if (state.kind === "deleted") return <div className="task-tab-message">{TASK_DELETED}</div>;
  if (state.kind === "error")
    return (
      <div className="task-tab-message" role="alert">
        Could not load task: {state.message}{" "}
        <button type="button" onClick={() => void load()}>
          Retry
        </button>
      </div>
    );
  return (
    <div className="task-tab" data-task-tab={state.task.id}>
      <TaskEditor
        key={state.task.id}
        task={state.task}
        variant="full"
        recents={recents}
        cwd={projectCwd ?? state.task.projectCwd ?? ""}
        onDelete={deleteTask}
        onOpenSource={onOpenSource ?? (() => Promise.reject(new Error("Opening the source session is not available here")))}
      />
    </div>
  );
}
