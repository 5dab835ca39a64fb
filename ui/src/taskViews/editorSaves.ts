// The task editor's saves: the edits waiting to be sent, merged and sent
// after 400 ms of quiet or at once, one save at a time, a second save when
// the user typed on during the first, and the edits a reload already holds
// dropped without a save.

import type { Subtask, TaskRecord, TaskStatus } from "../tasks";

export interface TaskEdits {
  title?: string;
  body?: string;
  tags?: string[];
  status?: TaskStatus;
  focusDate?: string | null;
  projectCwd?: string | null;
  subtasks?: Subtask[];
  today?: string;
}
type Field = keyof TaskEdits;

export const SAVE_DELAY_MS = 400;

/** Values compare by their JSON text; absent and null are equal. */
const same = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
const taskValue = (task: TaskRecord, field: Field): unknown => (field === "today" ? undefined : (task as unknown as Record<string, unknown>)[field]);

export interface EditorSaveHost {
  update(id: string, patch: TaskEdits): Promise<TaskRecord>;
  /** The error of the last save, or null after a good one. */
  onError(message: string | null): void;
  /** The pending edits changed (the editor shows them over the task). */
  onChange(): void;
  titleFocused(): boolean;
}

export class EditorSaves {
  pending: TaskEdits = {};
  private lastSent: TaskEdits = {};
  private lastStored: TaskEdits = {};
  private lastSeen: TaskEdits = {};
  private inFlight: Promise<void> | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  deleting = false;

  constructor(
    private task: TaskRecord,
    private readonly host: EditorSaveHost,
  ) {
    for (const f of ["title", "body", "tags", "status", "focusDate", "projectCwd", "subtasks"] as Field[]) (this.lastSeen as Record<string, unknown>)[f] = taskValue(task, f);
  }

  /** What the editor shows for a field: the pending value, else the task's. */
  shown<F extends Exclude<Field, "today">>(field: F): TaskRecord[F] | TaskEdits[F] {
    return field in this.pending ? this.pending[field] : this.task[field];
  }

  edit(patch: TaskEdits, atOnce: boolean): void {
    this.pending = { ...this.pending, ...patch };
    this.host.onChange();
    this.cancelTimer();
    if (atOnce) void this.save();
    else this.timer = setTimeout(() => void this.save(), SAVE_DELAY_MS);
  }

  private cancelTimer() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
  }

  private changes(): TaskEdits {
    const out: Record<string, unknown> = {};
    for (const [field, value] of Object.entries(this.pending)) if (!(field in this.lastSent) || !same(value, (this.lastSent as Record<string, unknown>)[field])) out[field] = value;
    return out as TaskEdits;
  }

  private hasChanges = () => Object.keys(this.changes()).length > 0;

  async save(): Promise<void> {
    this.cancelTimer();
    if (this.deleting) return;
    if (this.inFlight) {
      await this.inFlight;
      if (this.hasChanges()) return this.save();
      return;
    }
    const changes = this.changes();
    if (!Object.keys(changes).length) return;
    const run = (async () => {
      try {
        const stored = await this.host.update(this.task.id, changes);
        for (const [field, sent] of Object.entries(changes) as [Field, unknown][]) {
          (this.lastSent as Record<string, unknown>)[field] = sent;
          const value = field === "today" ? sent : taskValue(stored, field);
          (this.lastStored as Record<string, unknown>)[field] = value;
          if (field === "today") continue;
          if (field === "title" && this.host.titleFocused()) continue;
          if (same((this.pending as Record<string, unknown>)[field], sent)) {
            (this.pending as Record<string, unknown>)[field] = value;
            (this.lastSent as Record<string, unknown>)[field] = value;
          }
        }
        this.host.onError(null);
        this.host.onChange();
      } catch (e) {
        this.host.onError(`Could not save task: ${e instanceof Error ? e.message : String(e)}`);
      }
    })();
    this.inFlight = run;
    await run;
    this.inFlight = null;
    if (this.hasChanges() && !this.deleting && !this.failedLast(changes)) await this.save();
  }

  /** After a failure the same edits wait for "Retry" instead of being sent again at once. */
  private failedLast(sent: TaskEdits): boolean {
    return Object.entries(sent).some(([f, v]) => !((f as Field) in this.lastSent) || !same((this.lastSent as Record<string, unknown>)[f], v));
  }

  /** The task changed from outside (a reload or a write elsewhere). */
  taskChanged(task: TaskRecord): void {
    this.task = task;
    const focused = this.host.titleFocused();
    if (focused && !same(task.title, this.lastSeen.title) && !same(task.title, this.lastStored.title)) {
      delete this.lastSent.title;
      delete this.lastStored.title;
    }
    for (const f of ["title", "body", "tags", "status", "focusDate", "projectCwd", "subtasks"] as Field[]) (this.lastSeen as Record<string, unknown>)[f] = taskValue(task, f);
    for (const field of Object.keys(this.pending) as Field[]) {
      if (field === "today") continue;
      const value = taskValue(task, field);
      if (!same(this.pending[field], value)) continue;
      if (field === "title" && focused) {
        this.lastSent.title = task.title;
        this.lastStored.title = task.title;
        continue;
      }
      delete this.pending[field];
      delete this.lastSent[field];
      delete this.lastStored[field];
    }
    this.host.onChange();
  }

  /** Sends everything waiting and settles once nothing differs (before "New task" and on close). */
  async flush(): Promise<void> {
    this.cancelTimer();
    await this.save();
    if (this.inFlight) await this.inFlight;
    if (this.hasChanges()) await this.save();
  }

  stop(): void {
    this.deleting = true;
    this.cancelTimer();
  }

  resume(): void {
    this.deleting = false;
  }
}
