// The file editor's change gutter: the document against a baseline text (the
// index or HEAD version of the file) as markers, deleted lines shown as
// read-only blocks, an overview ruler of the changes, and a small bar over the
// gutter to comment on, revert or stage the hunk under the pointer.

import { Chunk } from "@codemirror/merge";
import { Annotation, EditorSelection, RangeSet, StateEffect, StateField, Transaction, type EditorState, type Extension, type Text } from "@codemirror/state";
import { Decoration, EditorView, gutter, GutterMarker, lineNumberWidgetMarker, ViewPlugin, WidgetType, type ViewUpdate } from "@codemirror/view";
import { gutterDiffSettings, hunkAt, hunkReplacement, normalizeLineEndings, stagedContentsForHunk, textOf } from "../diff/lineDiff";
import type { DiffLine } from "../diff/lineDiff";

export interface GitGutterComment {
  line: Pick<DiffLine, "kind" | "text" | "oldNumber" | "newNumber">;
  anchor: DOMRect;
}

export interface GitGutterOptions {
  /** Receives the whole file text to stage; the gutter takes it as its new baseline once done. */
  onStage?: (contents: string) => Promise<void>;
  onComment?: (target: GitGutterComment) => void;
}

interface GutterState {
  baselineText: string | null;
  baseline: Text | null;
  chunks: readonly Chunk[];
}

const NONE: GutterState = { baselineText: null, baseline: null, chunks: [] };

/** Sets the baseline (null switches the gutter off); an equal baseline changes nothing. */
export const setGitBaseline = StateEffect.define<string | null>();
/** Marks the edit a "Revert change" makes. */
export const gitRevert = Annotation.define<boolean>();

function built(text: string, doc: Text): GutterState {
  const baseline = textOf(text);
  return { baselineText: text, baseline, chunks: Chunk.build(baseline, doc, gutterDiffSettings) };
}

function replacesWholeDoc(tr: Transaction): boolean {
  let whole = false;
  tr.changes.iterChangedRanges((fromA, toA) => {
    if (fromA === 0 && toA === tr.startState.doc.length) whole = true;
  });
  return whole;
}

const gutterState = StateField.define<GutterState>({
  create: () => NONE,
  update(value, tr) {
    let rebuilt = false;
    for (const effect of tr.effects) {
      if (!effect.is(setGitBaseline)) continue;
      const text = effect.value === null ? null : normalizeLineEndings(effect.value).text;
      if (text === value.baselineText) continue;
      value = text === null ? NONE : built(text, tr.state.doc);
      rebuilt = true;
    }
    if (tr.docChanged && !rebuilt && value.baseline) {
      value = replacesWholeDoc(tr)
        ? built(value.baselineText!, tr.state.doc)
        : { ...value, chunks: Chunk.updateB(value.chunks, value.baseline, tr.state.doc, tr.changes, gutterDiffSettings) };
    }
    return value;
  },
});

/** The line numbers (1-based, inclusive) a chunk covers in one document; empty when from === to. */
function lineSpan(doc: Text, from: number, to: number): [number, number] {
  if (to <= from) {
    const line = from > doc.length ? doc.lines + 1 : doc.lineAt(from).number;
    return [line, line - 1];
  }
  return [doc.lineAt(from).number, doc.lineAt(Math.min(to - 1, doc.length)).number];
}

class DeletedLines extends WidgetType {
  constructor(
    readonly lines: readonly string[],
    readonly firstNumber: number,
    readonly chunkFrom: number,
  ) {
    super();
  }
  eq(other: DeletedLines) {
    return other.firstNumber === this.firstNumber && other.chunkFrom === this.chunkFrom && other.lines.join("\n") === this.lines.join("\n");
  }
  toDOM() {
    const box = document.createElement("div");
    box.className = "cm-git-deleted";
    box.dataset.gitChunk = String(this.chunkFrom);
    this.lines.forEach((text, i) => {
      const row = document.createElement("div");
      row.className = "cm-git-deleted-line";
      row.dataset.oldLine = String(this.firstNumber + i);
      row.textContent = text === "" ? " " : text;
      box.appendChild(row);
    });
    return box;
  }
  ignoreEvent() {
    return false;
  }
}

class TextMarker extends GutterMarker {
  constructor(
    readonly lines: readonly string[],
    readonly className: string,
  ) {
    super();
  }
  eq(other: TextMarker) {
    return other.className === this.className && other.lines.join("\n") === this.lines.join("\n");
  }
  toDOM() {
    const box = document.createElement("div");
    box.className = this.className;
    for (const text of this.lines) {
      const row = document.createElement("div");
      row.textContent = text;
      box.appendChild(row);
    }
    return box;
  }
}

const insertedLine = Decoration.line({ class: "cm-git-inserted" });
const insertedMarker = new TextMarker(["+"], "cm-git-marker cm-git-marker-add");

const decorations = EditorView.decorations.compute([gutterState], (state) => {
  const { baseline, chunks } = state.field(gutterState);
  if (!baseline) return Decoration.none;
  const ranges = [];
  for (const chunk of chunks) {
    const [delFirst, delLast] = lineSpan(baseline, chunk.fromA, chunk.toA);
    if (delLast >= delFirst) {
      const lines: string[] = [];
      for (let n = delFirst; n <= delLast; n++) lines.push(baseline.line(n).text);
      const at = Math.min(chunk.fromB, state.doc.length);
      ranges.push(Decoration.widget({ widget: new DeletedLines(lines, delFirst, chunk.fromB), block: true, side: -1 }).range(state.doc.lineAt(at).from));
    }
    const [insFirst, insLast] = lineSpan(state.doc, chunk.fromB, chunk.toB);
    for (let n = insFirst; n <= insLast; n++) ranges.push(insertedLine.range(state.doc.line(n).from));
  }
  return Decoration.set(ranges, true);
});

const deletedMarkerOf = (widget: WidgetType, numbers: boolean) =>
  widget instanceof DeletedLines ? new TextMarker(widget.lines.map((_, i) => (numbers ? String(widget.firstNumber + i) : "−")), numbers ? "cm-git-old-numbers" : "cm-git-marker cm-git-marker-del") : null;

const gitGutter = gutter({
  class: "cm-git-gutter",
  markers: (view) => {
    const { chunks } = view.state.field(gutterState);
    const ranges = [];
    for (const chunk of chunks) {
      const [first, last] = lineSpan(view.state.doc, chunk.fromB, chunk.toB);
      for (let n = first; n <= last; n++) ranges.push(insertedMarker.range(view.state.doc.line(n).from));
    }
    return RangeSet.of(ranges, true);
  },
  widgetMarker: (_view, widget) => deletedMarkerOf(widget, false),
  lineMarkerChange: (update) => update.startState.field(gutterState) !== update.state.field(gutterState),
});

const oldNumbers = lineNumberWidgetMarker.of((_view, widget) => deletedMarkerOf(widget, true));

/** The added and deleted line counts of the gutter. */
export function gitGutterCounts(state: EditorState): { additions: number; deletions: number } {
  const { baseline, chunks } = state.field(gutterState, false) ?? NONE;
  let additions = 0;
  let deletions = 0;
  if (!baseline) return { additions, deletions };
  for (const chunk of chunks) {
    const [df, dl] = lineSpan(baseline, chunk.fromA, chunk.toA);
    const [af, al] = lineSpan(state.doc, chunk.fromB, chunk.toB);
    deletions += dl - df + 1;
    additions += al - af + 1;
  }
  return { additions, deletions };
}

/** The start positions of the hunks, in document order. */
export function gitHunkPositions(state: EditorState): number[] {
  return (state.field(gutterState, false) ?? NONE).chunks.map((c) => c.fromB);
}

/** Whether an update changed the hunks (the host then reads the list again). */
export function gitHunksChanged(update: ViewUpdate): boolean {
  return update.startState.field(gutterState, false) !== update.state.field(gutterState, false);
}

/** The hunk at or above the line at 35% of the visible height; -1 without hunks. */
export function nearestGitHunk(view: EditorView): number {
  const positions = gitHunkPositions(view.state);
  if (positions.length === 0) return -1;
  const reading = view.lineBlockAtHeight(view.scrollDOM.scrollTop + view.scrollDOM.clientHeight * 0.35).from;
  let found = 0;
  positions.forEach((pos, i) => {
    if (pos <= reading) found = i;
  });
  return found;
}

export function scrollToGitHunk(view: EditorView, index: number): void {
  const pos = gitHunkPositions(view.state)[index];
  if (pos === undefined) return;
  const at = Math.min(pos, view.state.doc.length);
  view.dispatch({ selection: EditorSelection.cursor(at), effects: EditorView.scrollIntoView(at, { y: "start", yMargin: 48 }) });
  view.focus();
}

function selectionOf(state: EditorState) {
  const main = state.selection.main;
  return main.empty ? null : { from: main.from, to: main.to };
}

/** Puts the baseline's part of the hunk at `pos` (narrowed by the selection) back, as one undoable edit. */
export function revertGitHunk(view: EditorView, pos: number): boolean {
  const { baseline, baselineText, chunks } = view.state.field(gutterState);
  if (!baseline || baselineText === null) return false;
  const doc = view.state.doc;
  const hunk = hunkAt(baseline, doc, chunks, pos, selectionOf(view.state));
  if (!hunk) return false;
  const insert = hunkReplacement(doc.length, hunk.newTo, baselineText, hunk.oldFrom, hunk.oldTo).replace(/\n/g, view.state.lineBreak);
  view.dispatch({
    changes: { from: hunk.newFrom, to: Math.min(hunk.newTo, doc.length), insert },
    annotations: [gitRevert.of(true), Transaction.userEvent.of("revert")],
  });
  return true;
}

/** Stages the hunk at `pos` through `onStage`; the staged text becomes the baseline. */
export async function stageGitHunk(view: EditorView, pos: number, onStage: (contents: string) => Promise<void>): Promise<boolean> {
  const { baselineText } = view.state.field(gutterState);
  if (baselineText === null) return false;
  const staged = stagedContentsForHunk(baselineText, view.state.doc.toString(), pos, selectionOf(view.state), gutterDiffSettings);
  if (staged === null) return false;
  await onStage(staged);
  if (staged !== view.state.field(gutterState).baselineText) view.dispatch({ effects: setGitBaseline.of(staged) });
  return true;
}

/** The overview ruler: one tick per hunk over the scroll bar; clicks scroll there. */
const overviewRuler = ViewPlugin.fromClass(
  class {
    dom: HTMLElement;
    constructor(readonly view: EditorView) {
      this.dom = document.createElement("div");
      this.dom.className = "cm-git-ruler";
      this.dom.setAttribute("aria-label", "Changes");
      this.dom.addEventListener("pointerdown", this.press);
      view.dom.appendChild(this.dom);
      this.draw();
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.geometryChanged || gitHunksChanged(update)) this.draw();
    }
    draw() {
      const { chunks } = this.view.state.field(gutterState);
      this.dom.hidden = chunks.length === 0;
      this.dom.textContent = "";
      const total = Math.max(1, this.view.contentHeight);
      for (const chunk of chunks) {
        const tick = document.createElement("div");
        const kind = chunk.toA === chunk.fromA ? "add" : chunk.toB === chunk.fromB ? "del" : "mod";
        tick.className = `cm-git-tick is-${kind}`;
        tick.dataset.gitChunk = String(chunk.fromB);
        const at = Math.min(chunk.fromB, this.view.state.doc.length);
        const top = this.view.lineBlockAt(at).top;
        const bottom = chunk.toB > chunk.fromB ? this.view.lineBlockAt(Math.min(chunk.toB - 1, this.view.state.doc.length)).bottom : top;
        tick.style.top = `${(top / total) * 100}%`;
        tick.style.height = `max(3px, ${((bottom - top) / total) * 100}%)`;
        this.dom.appendChild(tick);
      }
    }
    press = (event: PointerEvent) => {
      const tick = (event.target as HTMLElement).closest<HTMLElement>(".cm-git-tick");
      event.preventDefault();
      if (tick) {
        this.view.dispatch({ effects: EditorView.scrollIntoView(Number(tick.dataset.gitChunk), { y: "center" }) });
        return;
      }
      const jump = (y: number) => {
        const rect = this.dom.getBoundingClientRect();
        const share = Math.max(0, Math.min(1, (y - rect.top) / Math.max(1, rect.height)));
        const scroller = this.view.scrollDOM;
        scroller.scrollTop = share * (scroller.scrollHeight - scroller.clientHeight);
      };
      jump(event.clientY);
      const move = (e: PointerEvent) => jump(e.clientY);
      const up = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
    };
    destroy() {
      this.dom.remove();
    }
  },
);

function button(label: string, glyph: string, run: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "cm-git-bar-button";
  b.title = label;
  b.setAttribute("aria-label", label);
  b.textContent = glyph;
  b.addEventListener("mousedown", (e) => e.preventDefault());
  b.addEventListener("click", (e) => {
    e.stopPropagation();
    run();
  });
  return b;
}

/** The hunk bar over the git gutter, for the hunk under the pointer. */
function hunkBar(options: GitGutterOptions) {
  return ViewPlugin.fromClass(
    class {
      bar: HTMLElement;
      chunk: Chunk | null = null;
      staging = false;
      constructor(readonly view: EditorView) {
        this.bar = document.createElement("div");
        this.bar.className = "cm-git-bar";
        this.bar.hidden = true;
        view.dom.appendChild(this.bar);
        view.dom.addEventListener("mousemove", this.move);
        view.dom.addEventListener("mouseleave", this.leave);
        view.scrollDOM.addEventListener("scroll", this.scrolled);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || gitHunksChanged(update)) this.hide();
      }
      hide() {
        this.chunk = null;
        this.bar.hidden = true;
      }
      leave = (e: MouseEvent) => {
        if (!this.staging && !this.bar.contains(e.relatedTarget as Node)) this.hide();
      };
      scrolled = () => {
        if (!this.chunk) return;
        const rect = this.bar.getBoundingClientRect();
        const box = this.view.scrollDOM.getBoundingClientRect();
        if (rect.bottom < box.top || rect.top > box.bottom) this.hide();
      };
      /** The chunk and the comment target under the pointer. */
      under(e: MouseEvent): { chunk: Chunk; target: GitGutterComment["line"] | null } | null {
        const { chunks, baseline } = this.view.state.field(gutterState);
        if (!baseline) return null;
        const deleted = (e.target as HTMLElement).closest?.<HTMLElement>(".cm-git-deleted-line");
        if (deleted) {
          const from = Number(deleted.parentElement!.dataset.gitChunk);
          const chunk = chunks.find((c) => c.fromB === from);
          const n = Number(deleted.dataset.oldLine);
          return chunk ? { chunk, target: { kind: "del", text: baseline.line(n).text, oldNumber: n, newNumber: null } } : null;
        }
        const pos = this.view.posAtCoords({ x: e.clientX, y: e.clientY }, false);
        const doc = this.view.state.doc;
        const line = doc.lineAt(pos);
        for (const chunk of chunks) {
          const [first, last] = lineSpan(doc, chunk.fromB, chunk.toB);
          const top = doc.lineAt(Math.min(chunk.fromB, doc.length)).number;
          if (line.number < top || line.number > Math.max(last, top)) continue;
          const inserted = line.number >= first && line.number <= last;
          const [delFirst, delLast] = lineSpan(baseline, chunk.fromA, chunk.toA);
          const target: GitGutterComment["line"] | null = inserted
            ? { kind: "add", text: line.text, oldNumber: null, newNumber: line.number }
            : delLast >= delFirst
              ? { kind: "del", text: baseline.line(delFirst).text, oldNumber: delFirst, newNumber: null }
              : null;
          return { chunk, target: inserted ? target : null };
        }
        return null;
      }
      move = (e: MouseEvent) => {
        if (this.staging || this.bar.contains(e.target as Node)) return;
        const found = this.under(e);
        if (!found) return this.hide();
        this.show(found.chunk, found.target);
      };
      show(chunk: Chunk, target: GitGutterComment["line"] | null) {
        this.chunk = chunk;
        const view = this.view;
        const doc = view.state.doc;
        const at = Math.min(chunk.fromB, doc.length);
        const start = view.lineBlockAt(at);
        const end = chunk.toB > chunk.fromB ? view.lineBlockAt(Math.min(chunk.toB - 1, doc.length)) : start;
        const widgetTop = view.dom.querySelector<HTMLElement>(`.cm-git-deleted[data-git-chunk="${chunk.fromB}"]`);
        const offset = view.documentTop - view.dom.getBoundingClientRect().top;
        const top = (widgetTop ? widgetTop.getBoundingClientRect().top - view.dom.getBoundingClientRect().top : start.top + offset);
        const bottom = end.bottom + offset;
        const gutterEl = view.dom.querySelector<HTMLElement>(".cm-git-gutter");
        const left = gutterEl ? gutterEl.getBoundingClientRect().left - view.dom.getBoundingClientRect().left : 0;
        this.bar.textContent = "";
        if (options.onComment && target) {
          const comment = options.onComment;
          const b = button("Comment on line", "💬", () => comment({ line: target, anchor: b.getBoundingClientRect() }));
          this.bar.appendChild(b);
        }
        this.bar.appendChild(button("Revert change", "↺", () => revertGitHunk(view, chunk.fromB)));
        if (options.onStage) {
          const stage = options.onStage;
          this.bar.appendChild(
            button("Stage change", "+", () => {
              this.staging = true;
              void stageGitHunk(view, chunk.fromB, stage)
                .catch(() => false)
                .finally(() => {
                  this.staging = false;
                  this.hide();
                });
            }),
          );
        }
        this.bar.hidden = false;
        const height = this.bar.offsetHeight || this.bar.childElementCount * 18;
        this.bar.style.left = `${left}px`;
        this.bar.style.top = `${(top + bottom) / 2 - height / 2}px`;
      }
      destroy() {
        this.view.dom.removeEventListener("mousemove", this.move);
        this.view.dom.removeEventListener("mouseleave", this.leave);
        this.view.scrollDOM.removeEventListener("scroll", this.scrolled);
        this.bar.remove();
      }
    },
  );
}

const theme = EditorView.baseTheme({
  ".cm-git-gutter": { width: "16px" },
  ".cm-git-marker": { fontFamily: "var(--font-mono)", fontSize: "11px", fontWeight: "600", lineHeight: "20px", textAlign: "center" },
  ".cm-git-marker-add": { color: "var(--color-diff-add-fg)", background: "var(--color-diff-add-gutter)" },
  ".cm-git-marker-del": { color: "var(--color-diff-del-fg)", background: "var(--color-diff-del-gutter)" },
  ".cm-git-old-numbers": { color: "var(--color-diff-del-fg)", background: "var(--color-diff-del-gutter)" },
  ".cm-git-inserted": { background: "var(--color-diff-add-bg)" },
  ".cm-git-deleted": { background: "var(--color-diff-del-bg)", color: "var(--color-diff-del-fg)", userSelect: "none" },
  ".cm-git-deleted-line": { whiteSpace: "pre", padding: "0 2px 0 6px" },
  ".cm-git-ruler": { position: "absolute", top: "0", right: "0", bottom: "0", width: "18px", zIndex: "5", cursor: "pointer" },
  ".cm-git-tick": { position: "absolute", left: "4px", right: "4px", minHeight: "3px" },
  ".cm-git-tick.is-add": { background: "var(--color-diff-add)" },
  ".cm-git-tick.is-del": { background: "var(--color-diff-del)" },
  ".cm-git-tick.is-mod": { background: "linear-gradient(90deg, var(--color-diff-add) 50%, var(--color-diff-del) 50%)" },
  ".cm-git-bar": { position: "absolute", zIndex: "6", display: "flex", flexDirection: "column", gap: "1px" },
  ".cm-git-bar-button": { width: "18px", height: "18px", fontSize: "11px", lineHeight: "16px", padding: "0", borderRadius: "4px", border: "1px solid var(--color-stroke)", background: "var(--color-background-base)", color: "inherit" },
});

/** The editor extensions of the change gutter; the host sets the baseline with `setGitBaseline`. */
export function gitChangeGutter(options: GitGutterOptions = {}): Extension {
  return [gutterState, decorations, gitGutter, oldNumbers, overviewRuler, hunkBar(options), theme];
}
