// The task editor: title, status, project, focus on today, tags, the
// description, subtasks and the timeline, saved as the user types. Shown in
// the Task Manager's panel (compact) and in a workspace tab (full).

import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { MarkdownPreview } from "../../chat";
import { Check, Copy, ExternalLink, LoaderCircle, Plus, Target, Trash2 } from "../../lib/icons";
import { isProjectFolder } from "../../lib/paths";
import { MoveToProjectSwitcher } from "../../projects";
import { ImageInsertionOverlay, InsertImageButton, NoteModeTabs, NoteTagsEditor, useMarkdownMode, useNoteImageInsertion } from "../../noteViews";
import { subtaskProgress, taskMarkdown, taskRelativeTime, taskTimeline, updateTask, type TaskRecord } from "../../tasks";
import { EditorSaves, type TaskEdits } from "../editorSaves";
import { FocusChip, SubtaskList, TaskProjectChip, TaskStatusMenu, useToday } from "./TaskPieces";

export interface TaskEditorProps {
  task: TaskRecord;
  variant: "full" | "compact";
  recents: readonly string[];
  cwd: string;
  onDelete(id: string): Promise<void>;
  onOpenSource?(sessionId: string, blockId?: string): Promise<void>;
  onCreateAnother?(projectCwd: string | null): Promise<void>;
  autoFocusTitle?: boolean;
}

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function TaskEditor({ task, variant, onDelete, onOpenSource, onCreateAnother, autoFocusTitle = false }: TaskEditorProps) {
  const today = useToday();
  const [, setVersion] = useState(0);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [copied, setCopied] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const titleFocused = useRef(false);
  const mounted = useRef(true);
  const saves = useMemo(
    () =>
      new EditorSaves(task, {
        update: (id, patch) => updateTask(id, patch),
        onError: (m) => mounted.current && setSaveError(m),
        onChange: () => mounted.current && setVersion((v) => v + 1),
        titleFocused: () => titleFocused.current,
      }),
    // One machine per task id; the editor is remounted for another task.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [task.id],
  );
  useEffect(() => saves.taskChanged(task), [saves, task]);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      void saves.flush().catch(() => undefined);
    };
  }, [saves]);
  const [mode, setMode] = useMarkdownMode(`task:${task.id}`, !task.body.trim() && task.title === "Untitled" ? "source" : undefined);
  useEffect(() => {
    if (!autoFocusTitle) return;
    const frame = requestAnimationFrame(() => {
      titleRef.current?.focus();
      titleRef.current?.select();
    });
    return () => cancelAnimationFrame(frame);
  }, [autoFocusTitle, task.id]);

  const title = saves.shown("title") ?? "";
  const body = saves.shown("body") ?? "";
  const tags = saves.shown("tags") ?? [];
  const status = saves.shown("status") ?? task.status;
  const focusDate = saves.shown("focusDate") ?? undefined;
  const projectCwd = saves.shown("projectCwd") ?? undefined;
  const subtasks = saves.shown("subtasks") ?? [];
  const edit = (patch: TaskEdits, atOnce: boolean) => saves.edit(patch, atOnce);
  const markdownField = useRef<HTMLTextAreaElement>(null);
  const images = useNoteImageInsertion(task.id, markdownField, body, (text) => edit({ body: text }, false), setError);
  const shownTask = { ...task, title, body, tags, status, focusDate: focusDate ?? undefined, projectCwd: projectCwd ?? undefined, subtasks };
  const inFocusToday = focusDate === today;
  const busy = creating || deleting;

  const createAnother = async () => {
    if (!onCreateAnother || busy) return;
    setCreating(true);
    setError(null);
    try {
      await saves.flush();
      await onCreateAnother(projectCwd ?? null);
    } catch (e) {
      setError(message(e));
    } finally {
      if (mounted.current) setCreating(false);
    }
  };
  const remove = async () => {
    setDeleting(true);
    saves.stop();
    try {
      await onDelete(task.id);
    } catch (e) {
      saves.resume();
      if (mounted.current) {
        setDeleting(false);
        setError(message(e));
      }
    }
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(taskMarkdown(title, body));
      setCopied(true);
      setTimeout(() => mounted.current && setCopied(false), 1500);
    } catch (e) {
      setError(message(e));
    }
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Enter" || !(e.ctrlKey || e.metaKey) || e.nativeEvent.isComposing || e.repeat || e.defaultPrevented) return;
    if (!onCreateAnother) return;
    e.preventDefault();
    void createAnother();
  };
  const progress = subtaskProgress(subtasks);

  return (
    <div className="task-editor" data-variant={variant} data-task-editor={task.id} onKeyDown={onKeyDown}>
      <div className="task-editor-header">
        <TaskProjectChip task={shownTask} />
        <MoveToProjectSwitcher itemKind="task" current={projectCwd ?? null} onChoose={(folder) => edit({ projectCwd: folder && isProjectFolder(folder) ? folder : null }, true)} />
        <TaskStatusMenu status={status} onChange={(next) => edit({ status: next }, true)} />
        <span className="task-editor-spacer" />
        {onCreateAnother && (
          <button type="button" className="task-editor-icon" aria-label="New task" title="New task (Ctrl+Enter)" disabled={busy} onClick={() => void createAnother()}>
            {creating ? <LoaderCircle size={13} className="spin" aria-hidden /> : <Plus size={13} aria-hidden />}
          </button>
        )}
        <FocusChip task={shownTask} today={today} />
        <button
          type="button"
          className="task-editor-icon"
          aria-label={inFocusToday ? "Remove from today's focus" : "Focus today"}
          aria-pressed={inFocusToday}
          title={inFocusToday ? "Remove from today's focus" : "Focus today"}
          onClick={() => edit({ focusDate: inFocusToday ? null : today, today }, true)}
        >
          <Target size={13} aria-hidden />
        </button>
        <button type="button" className="task-editor-icon" aria-label={copied ? "Task copied" : "Copy task as Markdown"} title={copied ? "Copied" : "Copy task (title and description)"} onClick={() => void copy()}>
          {copied ? <Check size={13} aria-hidden /> : <Copy size={13} aria-hidden />}
        </button>
        <button type="button" className="task-editor-icon" aria-label="Delete task" title="Delete task" disabled={deleting} onClick={() => void remove()}>
          <Trash2 size={13} aria-hidden />
        </button>
      </div>
      <input
        ref={titleRef}
        className="task-editor-title"
        aria-label="Task title"
        maxLength={200}
        placeholder="Untitled"
        value={title}
        onFocus={() => (titleFocused.current = true)}
        onChange={(e) => edit({ title: e.target.value }, false)}
        onBlur={(e) => {
          titleFocused.current = false;
          const trimmed = e.target.value.trim();
          if (trimmed !== e.target.value) edit({ title: trimmed }, true);
          else void saves.save();
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && !e.ctrlKey && !e.metaKey) {
            e.preventDefault();
            e.currentTarget.blur();
          }
        }}
      />
      <div className="task-editor-meta">
        {task.updatedAt > 0 && <span>Updated {taskRelativeTime(task.updatedAt)}</span>}
        {task.completedAt && <span>Completed {taskRelativeTime(task.completedAt)}</span>}
      </div>
      <NoteTagsEditor label="Add task tag" tags={tags} onChange={(next) => edit({ tags: next }, false)} />
      {task.sourceSessionId && (
        <button
          type="button"
          className="task-editor-source"
          onClick={() => {
            if (!onOpenSource) return setError("Opening the source session is not available here");
            onOpenSource(task.sourceSessionId!, task.sourceBlockId).catch((e: unknown) => setError(message(e)));
          }}
        >
          <ExternalLink size={12} aria-hidden /> Open source session
        </button>
      )}
      {saveError && (
        <div className="task-error" role="alert">
          <span>{saveError}</span>
          <button type="button" onClick={() => void saves.save()}>
            Retry
          </button>
        </div>
      )}
      {error && (
        <div className="task-error" role="alert">
          {error}
        </div>
      )}
      <section className="task-editor-description" aria-label="Description">
        <NoteModeTabs label="Task sections" mode={mode} onMode={setMode}>
          <InsertImageButton className="note-editor-icon" onPick={images.insert} />
        </NoteModeTabs>
        <div className="note-image-zone" ref={images.zoneRef} {...images.zoneProps}>
          {mode === "source" ? (
            <textarea
              ref={markdownField}
              className="task-editor-markdown"
              aria-label="Task Markdown"
              placeholder="Write…"
              autoFocus={!body && !autoFocusTitle}
              value={body}
              onChange={(e) => edit({ body: e.target.value }, false)}
              onPaste={images.onPaste}
            />
          ) : body.trim() ? (
            <MarkdownPreview text={body} hardBreaks cwd={projectCwd ?? undefined} className="task-editor-preview" />
          ) : (
            <div className="task-editor-empty" onDoubleClick={() => setMode("source")}>
              No description
            </div>
          )}
          <ImageInsertionOverlay busy={images.busy} />
        </div>
      </section>
      <section className="task-editor-subtasks" aria-label="Subtasks section">
        <h3>
          Subtasks
          {progress.total > 0 && (
            <span className="task-editor-count">
              {progress.done}/{progress.total}
            </span>
          )}
        </h3>
        <SubtaskList subtasks={subtasks} editable onChange={(next) => edit({ subtasks: next }, true)} />
      </section>
      <section className="task-timeline" aria-label="Timeline">
        <h3>Timeline</h3>
        <ul>
          {taskTimeline(shownTask, today).map((line) => (
            <li key={line}>{line}</li>
          ))}
        </ul>
      </section>
    </div>
  );
}
