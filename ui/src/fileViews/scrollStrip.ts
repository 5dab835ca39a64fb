// The editor's own scrollbar: an 18 px strip beside the text with a thumb, a
// mark on the cursor's line and one tick per line that has diagnostics, and
// the hanging indent of wrapped lines that start with white space.

import { forEachDiagnostic, setDiagnosticsEffect, type Diagnostic } from "@codemirror/lint";
import { EditorSelection, RangeSetBuilder, type EditorState, type Text } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type PluginValue, type ViewUpdate } from "@codemirror/view";

export const STRIP_WIDTH = 18;
export const MIN_THUMB = 32;
/** Wrapped lines hang no deeper than this many columns. */
export const MAX_HANG = 40;

type Severity = Diagnostic["severity"];
const RANK: Record<Severity, number> = { error: 3, warning: 2, info: 1, hint: 0 };

export interface StripTick {
  line: number;
  severity: Severity;
  /** Where the cursor goes when the tick is clicked: the most severe diagnostic's start. */
  pos: number;
}

/** One tick per line with diagnostics, the most severe per line (the earliest of equals), in line order. */
export function diagnosticTicks(state: EditorState): StripTick[] {
  const byLine = new Map<number, StripTick>();
  forEachDiagnostic(state, (d, from) => {
    const line = state.doc.lineAt(Math.min(from, state.doc.length)).number;
    const known = byLine.get(line);
    if (!known || RANK[d.severity] > RANK[known.severity]) byLine.set(line, { line, severity: d.severity, pos: from });
  });
  return [...byLine.values()].sort((a, b) => a.line - b.line);
}

/** A line's place on the strip: the share of the document's lines before it. */
export const lineShare = (line: number, lines: number): number => (Math.max(1, Math.min(line, lines)) - 1) / Math.max(1, lines);

/** The thumb's place and length on a track, or null when everything fits. */
export function thumbGeometry(scrollTop: number, scrollHeight: number, clientHeight: number, track: number): { top: number; height: number } | null {
  if (scrollHeight <= clientHeight + 1 || track <= 0) return null;
  const height = Math.min(track, Math.max(MIN_THUMB, (clientHeight / scrollHeight) * track));
  const range = scrollHeight - clientHeight;
  const top = (Math.max(0, Math.min(scrollTop, range)) / range) * (track - height);
  return { top, height };
}

/** The scroll position that puts the thumb's top at `thumbTop` on the track. */
export function scrollForThumb(thumbTop: number, scrollHeight: number, clientHeight: number, track: number): number {
  const geometry = thumbGeometry(0, scrollHeight, clientHeight, track);
  if (!geometry) return 0;
  const free = track - geometry.height;
  const share = free > 0 ? Math.max(0, Math.min(1, thumbTop / free)) : 0;
  return share * (scrollHeight - clientHeight);
}

/** The columns of a line's leading white space, tabs counted to tab stops, at most `MAX_HANG`. */
export function leadingColumns(text: string, tabSize: number): number {
  let column = 0;
  for (const ch of text) {
    if (ch === " ") column += 1;
    else if (ch === "\t") column += tabSize - (column % tabSize);
    else break;
    if (column >= MAX_HANG) return MAX_HANG;
  }
  return column;
}

class ScrollStrip implements PluginValue {
  readonly dom: HTMLElement;
  private readonly thumb: HTMLElement;
  private readonly cursorMark: HTMLElement;
  private readonly ticks: HTMLElement;
  private ticksFor: { doc: Text; list: StripTick[] } | null = null;
  private drag: { pointer: number; startY: number; startTop: number } | null = null;

  constructor(private readonly view: EditorView) {
    this.dom = document.createElement("div");
    this.dom.className = "cm-scroll-strip";
    this.dom.setAttribute("aria-hidden", "true");
    this.thumb = this.dom.appendChild(document.createElement("div"));
    this.thumb.className = "cm-scroll-strip-thumb";
    this.ticks = this.dom.appendChild(document.createElement("div"));
    this.ticks.className = "cm-scroll-strip-ticks";
    this.cursorMark = this.dom.appendChild(document.createElement("div"));
    this.cursorMark.className = "cm-scroll-strip-cursor";
    view.dom.appendChild(this.dom);
    this.dom.addEventListener("pointerdown", this.onPointerDown);
    this.dom.addEventListener("pointermove", this.onPointerMove);
    this.dom.addEventListener("pointerup", this.onPointerUp);
    this.dom.addEventListener("pointercancel", this.onPointerUp);
    view.scrollDOM.addEventListener("scroll", this.onScroll, { passive: true });
    this.drawTicks();
    this.drawCursor();
    this.measure();
  }

  update(update: ViewUpdate): void {
    const diagnosticsSet = update.transactions.some((tr) => tr.effects.some((e) => e.is(setDiagnosticsEffect)));
    if (diagnosticsSet || update.docChanged) this.drawTicks();
    if (update.selectionSet || update.docChanged) this.drawCursor();
    if (update.geometryChanged || update.heightChanged || update.viewportChanged || update.docChanged) this.measure();
  }

  destroy(): void {
    this.view.scrollDOM.removeEventListener("scroll", this.onScroll);
    this.dom.remove();
  }

  /** The ticks of the current diagnostics, for the strip and for automation. */
  tickList(): StripTick[] {
    const state = this.view.state;
    if (this.ticksFor?.doc !== state.doc) this.ticksFor = { doc: state.doc, list: diagnosticTicks(state) };
    return this.ticksFor.list;
  }

  private drawTicks(): void {
    this.ticksFor = null;
    const lines = this.view.state.doc.lines;
    const fragment = document.createDocumentFragment();
    for (const tick of this.tickList()) {
      const el = document.createElement("div");
      el.className = `cm-scroll-strip-tick cm-scroll-strip-tick-${tick.severity}`;
      el.style.top = `${lineShare(tick.line, lines) * 100}%`;
      el.dataset.line = String(tick.line);
      el.dataset.pos = String(tick.pos);
      fragment.appendChild(el);
    }
    this.ticks.replaceChildren(fragment);
  }

  private drawCursor(): void {
    const state = this.view.state;
    const line = state.doc.lineAt(state.selection.main.head).number;
    this.cursorMark.style.top = `${lineShare(line, state.doc.lines) * 100}%`;
  }

  private measure(): void {
    this.view.requestMeasure({
      key: this,
      read: (view) => {
        const scroller = view.scrollDOM;
        return { top: scroller.offsetTop, height: scroller.clientHeight, scrollTop: scroller.scrollTop, scrollHeight: scroller.scrollHeight };
      },
      write: (m) => {
        this.dom.style.top = `${m.top}px`;
        this.dom.style.height = `${m.height}px`;
        const thumb = thumbGeometry(m.scrollTop, m.scrollHeight, m.height, m.height);
        this.thumb.hidden = thumb === null;
        if (thumb) {
          this.thumb.style.top = `${thumb.top}px`;
          this.thumb.style.height = `${thumb.height}px`;
        }
      },
    });
  }

  private readonly onScroll = () => this.measure();

  private scrollThumbTo(thumbTop: number): void {
    const scroller = this.view.scrollDOM;
    scroller.scrollTop = scrollForThumb(thumbTop, scroller.scrollHeight, scroller.clientHeight, this.dom.clientHeight);
  }

  private readonly onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const target = event.target as HTMLElement;
    if (target.classList.contains("cm-scroll-strip-tick")) {
      const pos = Math.min(Number(target.dataset.pos), this.view.state.doc.length);
      this.view.dispatch({ selection: EditorSelection.cursor(pos), effects: EditorView.scrollIntoView(pos, { y: "center" }) });
      this.view.focus();
      return;
    }
    if (this.thumb.hidden) return;
    const height = this.thumb.offsetHeight;
    let startTop = this.thumb.offsetTop;
    if (target !== this.thumb) {
      // A press on the track brings the thumb's middle to the pointer, then drags from there.
      const box = this.dom.getBoundingClientRect();
      startTop = Math.max(0, Math.min(box.height - height, event.clientY - box.top - height / 2));
      this.scrollThumbTo(startTop);
    }
    this.drag = { pointer: event.pointerId, startY: event.clientY, startTop };
    this.dom.setPointerCapture?.(event.pointerId);
    this.dom.classList.add("cm-scroll-strip-dragging");
  };

  private readonly onPointerMove = (event: PointerEvent) => {
    if (!this.drag || event.pointerId !== this.drag.pointer) return;
    this.scrollThumbTo(this.drag.startTop + event.clientY - this.drag.startY);
  };

  private readonly onPointerUp = (event: PointerEvent) => {
    if (!this.drag || event.pointerId !== this.drag.pointer) return;
    this.drag = null;
    this.dom.releasePointerCapture?.(event.pointerId);
    this.dom.classList.remove("cm-scroll-strip-dragging");
  };
}

const scrollStripPlugin = ViewPlugin.fromClass(ScrollStrip);

/** The ticks the strip of an editor shows, for automation. */
export const stripTicksOf = (view: EditorView): StripTick[] => view.plugin(scrollStripPlugin)?.tickList() ?? [];

const stripTheme = EditorView.baseTheme({
  "&": { paddingRight: `${STRIP_WIDTH}px` },
  ".cm-scroller": { scrollbarWidth: "none" },
  ".cm-scroller::-webkit-scrollbar": { display: "none" },
  ".cm-scroll-strip": { position: "absolute", right: "0", width: `${STRIP_WIDTH}px`, zIndex: "3", cursor: "default", touchAction: "none", borderLeft: "1px solid color-mix(in srgb, var(--color-content) 7%, transparent)", boxSizing: "border-box" },
  ".cm-scroll-strip-thumb": { position: "absolute", left: "3px", right: "3px", borderRadius: "4px", backgroundColor: "color-mix(in srgb, var(--color-content) 16%, transparent)", transition: "background-color 120ms" },
  ".cm-scroll-strip:hover .cm-scroll-strip-thumb, .cm-scroll-strip-dragging .cm-scroll-strip-thumb": { backgroundColor: "color-mix(in srgb, var(--color-content) 28%, transparent)" },
  ".cm-scroll-strip-ticks": { position: "absolute", inset: "0 0 3px 0" },
  ".cm-scroll-strip-tick": { position: "absolute", left: "2px", right: "2px", height: "3px", borderRadius: "1px", cursor: "pointer" },
  ".cm-scroll-strip-tick::before": { content: '""', position: "absolute", inset: "-2px 0" },
  ".cm-scroll-strip-tick-error": { backgroundColor: "var(--color-red-500, #ef4444)" },
  ".cm-scroll-strip-tick-warning": { backgroundColor: "var(--color-amber-400, #fbbf24)" },
  ".cm-scroll-strip-tick-info": { backgroundColor: "var(--color-blue-400, #60a5fa)" },
  ".cm-scroll-strip-tick-hint": { backgroundColor: "var(--color-neutral-400, #a3a3a3)" },
  // Under a ruler of changes laid over the strip (review mode), presses go to that ruler except on the ticks.
  ".cm-scroll-strip:has(~ .cm-git-ruler:not([hidden]))": { zIndex: "6", pointerEvents: "none" },
  ".cm-scroll-strip:has(~ .cm-git-ruler:not([hidden])) .cm-scroll-strip-tick": { pointerEvents: "auto" },
  ".cm-scroll-strip-cursor": { position: "absolute", left: "0", right: "0", height: "2px", pointerEvents: "none", backgroundColor: "color-mix(in srgb, var(--color-content) 70%, transparent)" },
});

/** Wrapped lines that start with white space continue under their text, not under the margin. */
const hangingIndent = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = this.build(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = this.build(update.view);
    }
    build(view: EditorView): DecorationSet {
      const builder = new RangeSetBuilder<Decoration>();
      const { doc, tabSize } = view.state;
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to; ) {
          const line = doc.lineAt(pos);
          const columns = leadingColumns(line.text.slice(0, MAX_HANG), tabSize);
          if (columns > 0) builder.add(line.from, line.from, hangDecoration(columns));
          pos = line.to + 1;
        }
      }
      return builder.finish();
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

const hangDecorations = new Map<number, Decoration>();
function hangDecoration(columns: number): Decoration {
  let decoration = hangDecorations.get(columns);
  if (!decoration) {
    // The line's own left padding (6px) stays; the first row starts where it always did.
    decoration = Decoration.line({ attributes: { style: `padding-left: calc(${columns}ch + 6px); text-indent: -${columns}ch` } });
    hangDecorations.set(columns, decoration);
  }
  return decoration;
}

/** The strip and the hanging indent, for an editor with wrapped lines. */
export const scrollStrip = () => [scrollStripPlugin, stripTheme, hangingIndent];
