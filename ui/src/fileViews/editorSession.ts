// One open file of the editor: loading, the baseline and dirty state, queued
// saves in the file's own line ending, autosave, format on save and outside
// changes. The view attaches its CodeMirror view; everything else lives here.

import { diff } from "@codemirror/merge";
import { Annotation, Transaction, type ChangeSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import { readTextFile, recordFileSaved, watchFileChanges, writeTextFile } from "../files";
import { notifyGitChanged } from "../git";
import { prefs } from "../lib/preferences";
import { formatText } from "./format";
import { fileLineEnding, toLf, withEnding, type FileLineEnding } from "./text";

export const FILE_EDITOR_AUTOSAVE_DELAY_MS = 1000;
const RELOAD_DELAY_MS = 50;

/** Marks edits the program makes (reloads, formatting): they schedule no autosave. */
export const programEdit = Annotation.define<boolean>();

export type SaveState = { kind: "idle" } | { kind: "saving" } | { kind: "saved" } | { kind: "error"; message: string };

export interface EditorSessionEvents {
  onDirty(dirty: boolean): void;
  onSaveState(state: SaveState): void;
  /** A reload after an outside change failed. */
  onLoadError(message: string): void;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** The smallest edits that turn `from` into `to`; the whole text when nothing can be kept. */
export function minimalChanges(from: string, to: string): ChangeSpec[] {
  const changes = diff(from, to, { scanLimit: 5000, timeout: 100 });
  const kept = changes.reduce((n, c) => n - (c.toA - c.fromA), from.length);
  if (kept <= 0 && from.length > 0) return [{ from: 0, to: from.length, insert: to }];
  return changes.map((c) => ({ from: c.fromA, to: c.toA, insert: to.slice(c.fromB, c.toB) }));
}

export class EditorSession {
  ending: FileLineEnding = "\n";
  baseline = "";
  private view: EditorView | null = null;
  private dirty = false;
  private pendingReload = false;
  private loadSeq = 0;
  private attemptSeq = 0;
  private writes: Promise<unknown> = Promise.resolve();
  private autosaveTimer: ReturnType<typeof setTimeout> | null = null;
  private reloadTimer: ReturnType<typeof setTimeout> | null = null;
  private unwatch: (() => void) | null = null;
  private closed = false;

  constructor(
    readonly path: string,
    private events: EditorSessionEvents,
    private allowFormat = true,
  ) {}

  /** Reads the file: the LF text to show. */
  async load(): Promise<string> {
    const seq = ++this.loadSeq;
    const raw = await readTextFile(this.path);
    if (seq !== this.loadSeq) throw new Error("superseded");
    this.ending = fileLineEnding(raw);
    this.baseline = toLf(raw);
    return this.baseline;
  }

  /** The view shows the loaded text: watch the file from now on. */
  attach(view: EditorView): void {
    this.view = view;
    this.setDirty(false);
    this.unwatch?.();
    // The first report only says the watcher knows the file; a reload that finds the same text changes nothing.
    this.unwatch = watchFileChanges(this.path, () => this.outsideChange());
  }

  get isDirty(): boolean {
    return this.dirty;
  }

  /** After every document change: dirtiness, and an autosave after a user's edit. */
  changed(tr: Transaction): void {
    const view = this.view;
    if (!view) return;
    this.setDirty(view.state.doc.toString() !== this.baseline);
    if (tr.annotation(programEdit)) return;
    if (prefs.autosave.load()) this.scheduleAutosave();
  }

  private setDirty(dirty: boolean): void {
    const wasPending = this.pendingReload;
    if (dirty !== this.dirty) {
      this.dirty = dirty;
      this.events.onDirty(dirty);
    }
    if (!dirty && wasPending) {
      this.pendingReload = false;
      this.scheduleReload();
    }
  }

  private scheduleAutosave(): void {
    this.cancelAutosave();
    this.autosaveTimer = setTimeout(() => {
      this.autosaveTimer = null;
      if (this.dirty && prefs.autosave.load() && !this.pendingReload) void this.save(true);
    }, FILE_EDITOR_AUTOSAVE_DELAY_MS);
  }

  private cancelAutosave(): boolean {
    const had = this.autosaveTimer !== null;
    if (this.autosaveTimer) clearTimeout(this.autosaveTimer);
    this.autosaveTimer = null;
    return had;
  }

  /** Saves the document (Mod-s, or the autosave). */
  async save(auto = false): Promise<void> {
    const view = this.view;
    if (!view || this.closed) return;
    const hadAutosave = this.cancelAutosave();
    const attempt = ++this.attemptSeq;
    if (this.allowFormat && prefs.formatOnSave.load()) {
      const before = view.state.doc.toString();
      const formatted = await formatText(this.path, before, view.state.selection.main.head);
      if (this.closed || attempt !== this.attemptSeq) return;
      if (formatted && formatted.text !== before && view.state.doc.toString() === before) {
        view.dispatch({
          changes: minimalChanges(before, formatted.text),
          selection: { anchor: Math.min(formatted.cursor, formatted.text.length) },
          annotations: programEdit.of(true),
        });
      }
    }
    if (auto && this.pendingReload) return;
    const text = view.state.doc.toString();
    const contents = withEnding(text, this.ending);
    this.events.onSaveState({ kind: "saving" });
    const write = this.writes.then(() => writeTextFile(this.path, contents));
    this.writes = write.catch(() => undefined);
    try {
      await write;
      await recordFileSaved(this.path);
      notifyGitChanged();
      if (attempt !== this.attemptSeq || this.closed) return;
      this.events.onSaveState({ kind: "saved" });
      this.baseline = text;
      this.setDirty(view.state.doc.toString() !== this.baseline);
    } catch (error) {
      if (this.closed) return;
      this.events.onSaveState({ kind: "error", message: messageOf(error) });
      if (!auto && hadAutosave && prefs.autosave.load() && this.dirty) this.scheduleAutosave();
    }
  }

  /** Another program changed the file. */
  outsideChange(): void {
    if (this.closed) return;
    if (this.dirty) {
      this.pendingReload = true;
      return;
    }
    this.scheduleReload();
  }

  private scheduleReload(): void {
    if (this.reloadTimer) clearTimeout(this.reloadTimer);
    this.reloadTimer = setTimeout(() => {
      this.reloadTimer = null;
      void this.reload();
    }, RELOAD_DELAY_MS);
  }

  private async reload(): Promise<void> {
    const view = this.view;
    if (!view || this.closed) return;
    const seq = ++this.loadSeq;
    let raw: string;
    try {
      raw = await readTextFile(this.path);
    } catch (error) {
      if (seq === this.loadSeq && !this.closed) this.events.onLoadError(messageOf(error));
      return;
    }
    if (seq !== this.loadSeq || this.closed || this.dirty) {
      if (this.dirty) this.pendingReload = true;
      return;
    }
    this.ending = fileLineEnding(raw);
    const text = toLf(raw);
    this.baseline = text;
    const current = view.state.doc.toString();
    if (current !== text) {
      view.dispatch({
        changes: minimalChanges(current, text),
        annotations: [programEdit.of(true), Transaction.addToHistory.of(false)],
      });
    }
    this.setDirty(false);
  }

  /** The view closes: nothing scheduled is written. */
  dispose(): void {
    this.closed = true;
    this.cancelAutosave();
    if (this.reloadTimer) clearTimeout(this.reloadTimer);
    this.unwatch?.();
    this.unwatch = null;
    this.view = null;
  }
}
