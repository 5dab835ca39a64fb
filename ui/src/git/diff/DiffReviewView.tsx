// The one diff component: files as headers and hunk rows, drawn only near the
// visible window, with hunk navigation, line comments and stage buttons.

import { flushSync } from "react-dom";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ChevronDown, ChevronRight, ChevronUp, Plus, RotateCcw } from "../../lib/icons";
import { primaryModText } from "../../lib/platform";
import { tokenStyle } from "../../lib/highlight/tokenStyle";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { cachedColours, colourFile, type LineColours } from "./colours";
import type { DiffLine } from "./lineDiff";
import {
  buildFileRows,
  currentHunk,
  diffCommentText,
  HUNK_MARGIN_PX,
  OVERSCAN_PX,
  layoutRows,
  lineTabStop,
  nextLine,
  placeRows,
  rowAt,
  RowSlots,
  visibleRange,
  type DiffFileModel,
  type DiffRow,
} from "./rows";

export interface DiffReviewViewProps {
  files: DiffFileModel[];
  truncated?: boolean;
  fileCount?: number;
  focusPath?: string | null;
  focusId?: string | null;
  busyId?: string | null;
  totals?: { additions: number; deletions: number };
  visible?: boolean;
  fill?: boolean;
  fileLayout?: "stacked" | "cards";
  initialExpansion?: "all" | "first" | "none";
  onStageFile?: (fileId: string) => void;
  onDiscardFile?: (fileId: string) => void;
  onStageHunk?: (fileId: string, pos: number) => void;
}

const INITIAL_WINDOW = { top: 0, bottom: 768 };
const WINDOW_STEP_PX = 200;

function useRowCache() {
  const cache = useRef(new Map<string, { file: DiffFileModel; rows: DiffRow[] }>());
  return useCallback((file: DiffFileModel) => {
    const hit = cache.current.get(file.id);
    if (
      hit &&
      (hit.file === file ||
        (hit.file.blocks === file.blocks && hit.file.emptyMessage === file.emptyMessage && hit.file.canStageHunk === file.canStageHunk && hit.file.binary === file.binary && hit.file.tooLarge === file.tooLarge))
    )
      return hit.rows;
    const rows = buildFileRows(file);
    cache.current.set(file.id, { file, rows });
    return rows;
  }, []);
}

export const DiffReviewView = memo(function DiffReviewView(props: DiffReviewViewProps) {
  const { files, visible = true, fill = true, fileLayout = "stacked", initialExpansion = "all" } = props;
  const rowsOf = useRowCache();
  const scroller = useRef<HTMLDivElement>(null);
  const seen = useRef<Set<string> | null>(null);
  // The first files open at once, so the first paint already shows their lines.
  const [expanded, setExpanded] = useState<Set<string>>(() => {
    seen.current = new Set(files.map((f) => f.id));
    if (initialExpansion === "all") return new Set(seen.current);
    return new Set(initialExpansion === "first" && files[0] ? [files[0].id] : []);
  });
  const [view, setView] = useState(INITIAL_WINDOW);
  // The first paint draws the visible rows only; the rows around them follow a frame later.
  const [overscan, setOverscan] = useState(0);
  useEffect(() => {
    if (overscan || !visible) return;
    const frame = requestAnimationFrame(() => setOverscan(OVERSCAN_PX));
    return () => cancelAnimationFrame(frame);
  }, [overscan, visible]);
  const [comment, setComment] = useState<{ fileId: string; path: string; line: DiffLine; top: number } | null>(null);
  // The line under the pointer: its row is marked and the one set of line actions lies over its gutter.
  const [hovered, setHovered] = useState(-1);
  const pointerY = useRef<number | null>(null);
  // The keyboard's line: one line row is in the tab order (the one the arrows moved to while it is
  // drawn, else the first in view); the line actions lie over it while the focus is in it.
  const [cursor, setCursor] = useState(-1);
  const [lineFocused, setLineFocused] = useState(false);
  const moveFocus = useRef(false);
  const content = useRef<HTMLDivElement>(null);
  const pendingFocus = useRef<string | null>(null);

  // Expansion follows the file list: vanished files drop out, new ones open by the mode.
  useEffect(() => {
    setExpanded((prev) => {
      const ids = new Set(files.map((f) => f.id));
      const next = new Set([...prev].filter((id) => ids.has(id)));
      const before = seen.current;
      if (initialExpansion === "all") for (const f of files) if (!before?.has(f.id)) next.add(f.id);
      if (initialExpansion === "first" && (!before || before.size === 0) && files[0]) next.add(files[0].id);
      seen.current = ids;
      return next.size === prev.size && [...next].every((id) => prev.has(id)) ? prev : next;
    });
  }, [files, initialExpansion]);

  const layout = useMemo(() => layoutRows(files, rowsOf, expanded, fileLayout === "cards"), [files, rowsOf, expanded, fileLayout]);

  const layoutRef = useRef(layout);
  layoutRef.current = layout;
  const hover = useCallback(() => {
    const el = scroller.current;
    const y = pointerY.current;
    if (!el || y === null) return setHovered(-1);
    const at = rowAt(layoutRef.current, y - el.getBoundingClientRect().top + el.scrollTop);
    setHovered(layoutRef.current.rows[at]?.kind === "line" ? at : -1);
  }, []);

  const measure = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const top = el.scrollTop;
    const bottom = top + el.clientHeight;
    setView((prev) => (prev.top === top && Math.abs(prev.bottom - bottom) < WINDOW_STEP_PX ? prev : { top, bottom }));
    // Rows moved under a resting pointer.
    if (pointerY.current !== null) hover();
  }, [hover]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || !visible) return;
    // The engine sends scroll and resize notices once per frame, just before it paints: the rows
    // of the new window are drawn there, so the frame that shows a scrolled view shows its rows.
    const onScroll = () => flushSync(measure);
    const drop = () => (pendingFocus.current = null);
    el.addEventListener("scroll", onScroll, { passive: true });
    el.addEventListener("wheel", drop, { passive: true });
    el.addEventListener("pointerdown", drop);
    const resize = new ResizeObserver(onScroll);
    resize.observe(el);
    measure();
    return () => {
      el.removeEventListener("scroll", onScroll);
      el.removeEventListener("wheel", drop);
      el.removeEventListener("pointerdown", drop);
      resize.disconnect();
    };
  }, [measure, visible]);

  // The focused file opens and scrolls to its header until its body has loaded.
  const focusTarget = props.focusId ?? files.find((f) => f.path === props.focusPath || f.id === props.focusPath)?.id ?? null;
  useEffect(() => {
    pendingFocus.current = focusTarget;
    if (focusTarget) setExpanded((prev) => (prev.has(focusTarget) ? prev : new Set(prev).add(focusTarget)));
  }, [focusTarget]);
  useLayoutEffect(() => {
    const target = pendingFocus.current;
    const el = scroller.current;
    if (!target || !el) return;
    const at = layout.rows.findIndex((r) => r.kind === "header" && r.fileId === target);
    if (at < 0) return;
    el.scrollTop = layout.offsets[at];
    const body = layout.rows[at + 1];
    if (!(body?.kind === "notice" && body.text === "Loading…")) pendingFocus.current = null;
  }, [layout]);

  const hunkIndex = currentHunk(layout, view.top);
  const goToHunk = useCallback(
    (step: 1 | -1) => {
      const el = scroller.current;
      if (!el) return;
      // Navigation runs over every file's hunks: collapsed files open on the way.
      const all = layoutRows(files, rowsOf, new Set(files.map((f) => f.id)));
      if (all.hunks.length === 0) return;
      const here = currentHunk(all, el.scrollTop);
      const target = Math.max(0, Math.min(all.hunks.length - 1, here + step));
      const row = all.rows[all.hunks[target]];
      setExpanded((prev) => (prev.has(row.fileId) ? prev : new Set(prev).add(row.fileId)));
      requestAnimationFrame(() => {
        const fresh = scroller.current;
        if (fresh) fresh.scrollTop = Math.max(0, all.offsets[all.hunks[target]] - HUNK_MARGIN_PX);
      });
    },
    [files, rowsOf],
  );

  useEffect(() => {
    if (!visible) return;
    const onKey = (e: KeyboardEvent) => {
      if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
      if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
      const t = e.target as HTMLElement | null;
      if (t && (t.closest("input, textarea, [contenteditable=true]") || t.isContentEditable)) return;
      e.preventDefault();
      goToHunk(e.key === "ArrowDown" ? 1 : -1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [goToHunk, visible]);

  const totals = props.totals ?? files.reduce((t, f) => ({ additions: t.additions + f.additions, deletions: t.deletions + f.deletions }), { additions: 0, deletions: 0 });
  const count = props.fileCount ?? files.length;
  const numberWidth = Math.max(36, layout.digits * 8 + 12);
  const [start, end] = visibleRange(layout, view.top, view.bottom, overscan);
  const byId = useMemo(() => new Map(files.map((f) => [f.id, f])), [files]);
  const colours = useWindowColours(layout.rows, start, end, byId);
  const tabStop = lineTabStop(layout, start, end, cursor, view.top);
  const tabStopRef = useRef(tabStop);
  tabStopRef.current = tabStop;
  const slots = useRef<RowSlots | null>(null);
  slots.current ??= new RowSlots();
  const placed = placeRows(layout, start, end, tabStop, slots.current);
  useLayoutEffect(() => {
    if (!moveFocus.current) return;
    moveFocus.current = false;
    content.current?.querySelector<HTMLElement>('.diff-review-line[tabindex="0"]')?.focus({ preventScroll: true });
  }, [tabStop]);
  const onLineKey = (e: React.KeyboardEvent) => {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey || (e.key !== "ArrowDown" && e.key !== "ArrowUp")) return;
    if (tabStop < 0 || !(e.target as HTMLElement).closest(".diff-review-line")) return;
    e.preventDefault();
    const next = nextLine(layout, tabStop, e.key === "ArrowDown" ? 1 : -1);
    const el = scroller.current;
    if (el) {
      const top = layout.offsets[next];
      const bottom = top + layout.rows[next].height;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (bottom > el.scrollTop + el.clientHeight) el.scrollTop = bottom - el.clientHeight;
    }
    moveFocus.current = true;
    setCursor(next);
  };
  const toggle = useCallback(
    (id: string) =>
      setExpanded((prev) => {
        const next = new Set(prev);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  // The commented line becomes the keyboard's line, so closing the comment returns the focus to it.
  const openComment = useCallback((file: DiffFileModel, line: DiffLine, at: number) => {
    setCursor(at);
    setComment({ fileId: file.id, path: file.path, line, top: layoutRef.current.offsets[at] });
  }, []);
  const closeComment = useCallback(() => {
    // Only a focus still in the comment goes back; one that moved on (to the chat it was added to) stays.
    if (content.current?.contains(document.activeElement)) content.current.querySelector<HTMLElement>('.diff-review-line[tabindex="0"]')?.focus({ preventScroll: true });
    setComment(null);
  }, []);

  if (files.length === 0) return <div className="diff-review-empty" data-diff-review>No file changes</div>;

  const drawRow = (at: number, key: number) => {
    const row = layout.rows[at];
    const file = byId.get(row.fileId)!;
    const actions =
      row.kind === "line" && (at === hovered || (lineFocused && at === tabStop)) ? (
        <LineActions row={row} at={at} file={file} busy={props.busyId === file.id} onStageHunk={props.onStageHunk} onComment={openComment} />
      ) : undefined;
    return (
      <Row
        key={key}
        row={row}
        top={layout.offsets[at]}
        file={file}
        expanded={expanded.has(row.fileId)}
        hovered={at === hovered}
        tabStop={at === tabStop}
        actions={actions}
        busy={props.busyId === file.id}
        colours={colours.get(file.id)}
        onToggle={toggle}
        onStageFile={props.onStageFile}
        onDiscardFile={props.onDiscardFile}
      />
    );
  };

  return (
    <div className="diff-review" data-diff-review style={{ display: "flex", flexDirection: "column", height: fill ? "100%" : undefined, minHeight: 0 }}>
      <div className="diff-review-toolbar" role="toolbar" aria-label="Diff tools">
        <span>{count === 1 ? "1 file" : `${count} files`}</span>
        <Counts additions={totals.additions} deletions={totals.deletions} />
        <span className="flex-1" />
        <button type="button" title="Previous hunk (Alt+↑)" aria-label="Previous hunk" onClick={() => goToHunk(-1)}>
          <ChevronUp size={13} />
        </button>
        <span data-hunk-position>{layout.hunks.length === 0 ? "0/0" : `${hunkIndex + 1}/${layout.hunks.length}`}</span>
        <button type="button" title="Next hunk (Alt+↓)" aria-label="Next hunk" onClick={() => goToHunk(1)}>
          <ChevronDown size={13} />
        </button>
        <button type="button" onClick={() => setExpanded(new Set(files.map((f) => f.id)))}>Expand all files</button>
        <button type="button" disabled={expanded.size === 0} onClick={() => setExpanded(new Set())}>
          Collapse all files
        </button>
      </div>
      {props.truncated && <div className="diff-review-truncated">Diff is too large to display in full. Some patches are unavailable.</div>}
      <div
        ref={scroller}
        className="diff-review-scroll"
        style={{ flex: fill ? "1 1 auto" : undefined, minHeight: 0, ["--diff-number-width" as string]: `${numberWidth}px`, ["--diff-gutter-width" as string]: `${numberWidth * 2 + 27}px` }}
      >
        <div
          ref={content}
          className="diff-review-content"
          style={{ height: layout.total, minWidth: `calc(${numberWidth * 2 + 27}px + ${layout.widest + 2}ch + 24px)` }}
          onMouseMove={(e) => {
            pointerY.current = e.clientY;
            hover();
          }}
          onMouseLeave={() => {
            pointerY.current = null;
            setHovered(-1);
          }}
          onKeyDown={onLineKey}
          onFocus={(e) => {
            if (!(e.target as HTMLElement).closest(".diff-review-line")) return;
            setCursor(tabStopRef.current);
            setLineFocused(true);
          }}
          onBlur={(e) => {
            const to = e.relatedTarget as Node | null;
            if (!to || !content.current?.querySelector('.diff-review-line[tabindex="0"]')?.contains(to)) setLineFocused(false);
          }}
        >
          {placed.ordered.map((at) => drawRow(at, at))}
          {placed.pooled.map((at, slot) => (at < 0 ? null : drawRow(at, slot)))}
          {comment && <DiffCommentPopover path={comment.path} line={comment.line} top={comment.top + 20} onDismiss={closeComment} />}
        </div>
      </div>
    </div>
  );
});

/**
 * Colours of the files that have line rows in the drawn window. Files that
 * leave the window or change their blocks abandon their requests.
 */
function useWindowColours(rows: readonly DiffRow[], start: number, end: number, byId: ReadonlyMap<string, DiffFileModel>): ReadonlyMap<string, LineColours> {
  const [, redraw] = useState(0);
  const shown: DiffFileModel[] = [];
  for (let i = start; i < end; i++) {
    const row = rows[i];
    if (row.kind !== "line" || shown.at(-1)?.id === row.fileId) continue;
    const file = byId.get(row.fileId);
    if (file && !shown.includes(file)) shown.push(file);
  }
  const wanted = shown.filter((f) => !cachedColours(f));
  const key = wanted.map((f) => f.id).join("\0");
  useEffect(() => {
    const stops = wanted.map((file) => colourFile(file, () => redraw((n) => n + 1)));
    return () => stops.forEach((stop) => stop());
    // The wanted files are named by the key; their blocks by the file list behind byId.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, byId]);
  const result = new Map<string, LineColours>();
  for (const file of shown) {
    const hit = cachedColours(file);
    if (hit && hit.size > 0) result.set(file.id, hit);
  }
  return result;
}

function Counts({ additions, deletions }: { additions: number; deletions: number }) {
  return (
    <span className="diff-review-counts">
      {additions > 0 && <span className="diff-review-count-add">+{additions}</span>}
      {deletions > 0 && <span className="diff-review-count-del">−{deletions}</span>}
    </span>
  );
}

interface RowProps {
  row: DiffRow;
  /** The row's offset in the content. */
  top: number;
  file: DiffFileModel;
  expanded: boolean;
  hovered: boolean;
  /** The line row in the tab order. */
  tabStop: boolean;
  /** The line actions over this row's gutter. */
  actions?: ReactNode;
  busy: boolean;
  colours?: LineColours;
  onToggle(id: string): void;
  onStageFile?: (id: string) => void;
  onDiscardFile?: (id: string) => void;
}

function splitLabel(file: DiffFileModel): [string, string] {
  const base = file.path.slice(file.path.replace(/\\/g, "/").lastIndexOf("/") + 1);
  if (base && file.label.endsWith(base)) return [base, ""];
  const at = base ? file.label.indexOf(base) : -1;
  if (at >= 0) return [base, file.label.slice(at + base.length)];
  return [file.label, ""];
}

// Rows that stay in the drawn window while it scrolls are not drawn again.
const Row = memo(function Row({ row, top, ...rest }: RowProps) {
  // A line is one positioned block of four spans (a scroll step's cost is the engine building the
  // rows that enter it); the other rows are few and sit in a positioned slot.
  if (row.kind === "line") return <LineRow row={row} top={top} hovered={rest.hovered} tabStop={rest.tabStop} actions={rest.actions} colours={rest.colours} />;
  return (
    <div className="diff-review-row" style={{ top, height: row.height }}>
      <OtherRow row={row} {...rest} />
    </div>
  );
});

function OtherRow({ row, file, expanded, busy, onToggle, onStageFile, onDiscardFile }: Omit<RowProps, "top" | "hovered" | "tabStop" | "actions" | "colours">) {
  if (row.kind === "header") {
    const [name, rest] = splitLabel(file);
    // A rename shows both paths whole beside the name.
    const dir = file.label.includes(" → ") ? file.label : file.label.endsWith(name) ? file.label.slice(0, file.label.length - name.length).replace(/\/$/, "") : "";
    return (
      <div className="diff-review-file-header" data-diff-file={file.id} style={{ height: row.height }} onClick={() => onToggle(file.id)}>
        <button type="button" aria-label={`${expanded ? "Collapse" : "Expand"} ${file.label}`} onClick={(e) => (e.stopPropagation(), onToggle(file.id))}>
          {expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        </button>
        <span className="diff-review-file-name">{name}</span>
        {(rest || dir) && <span className="diff-review-file-dim">{rest || dir}</span>}
        <Counts additions={file.additions} deletions={file.deletions} />
        <span className="flex-1" />
        {onDiscardFile && file.canDiscard && (
          <button type="button" disabled={busy} onClick={(e) => (e.stopPropagation(), onDiscardFile(file.id))}>
            <RotateCcw size={12} /> Discard file
          </button>
        )}
        {onStageFile && file.canStage && (
          <button type="button" disabled={busy} onClick={(e) => (e.stopPropagation(), onStageFile(file.id))}>
            <Plus size={12} /> Stage file
          </button>
        )}
      </div>
    );
  }
  if (row.kind === "notice") return <div className="diff-review-notice">{row.text}</div>;
  if (row.kind === "gap") return <div className="diff-review-card-gap" />;
  if (row.kind === "hunk")
    return (
      <div className="diff-review-fixed-row diff-review-hunk" style={{ height: row.height, alignItems: "center" }}>
        <div className="diff-review-hunk-columns">
          <span>Old</span>
          <span>New</span>
        </div>
        <span className="diff-review-code">{row.text}</span>
      </div>
    );
  return null;
}

type LineRowModel = Extract<DiffRow, { kind: "line" }>;

function LineRow({ row, top, hovered, tabStop, actions, colours }: { row: LineRowModel; top: number; hovered: boolean; tabStop: boolean; actions?: ReactNode; colours?: LineColours }) {
  const line = row.line;
  const cls = line.kind === "add" ? " is-add" : line.kind === "del" ? " is-del" : "";
  return (
    <div className={`diff-review-row diff-review-line${cls}${row.stagePos !== undefined ? " is-stageable" : ""}${hovered ? " is-hovered" : ""}`} style={{ top, height: row.height }} tabIndex={tabStop ? 0 : undefined}>
      <span className="diff-review-number diff-review-number-old">{line.oldNumber ?? ""}</span>
      <span className="diff-review-number">{line.newNumber ?? ""}</span>
      {/* The marker's sign and its spoken "Added: " / "Removed: " come from the style sheet. */}
      <span className="diff-review-marker" />
      <span className="diff-review-code">
        <LineText line={line} colours={colours} />
      </span>
      {actions}
    </div>
  );
}

/** The comment and stage buttons, over the gutter of the line under the pointer or the keyboard's line (row `at`). */
function LineActions({ row, at, file, busy, onStageHunk, onComment }: { row: LineRowModel; at: number; file: DiffFileModel; busy: boolean; onStageHunk?: (id: string, pos: number) => void; onComment(file: DiffFileModel, line: DiffLine, at: number): void }) {
  const line = row.line;
  const number = line.kind === "del" ? line.oldNumber : line.newNumber;
  return (
    <div className="diff-review-line-actions">
      <button type="button" className="diff-review-line-action is-comment" aria-label={`Comment on line ${number ?? ""}`} title={`Comment on line ${number ?? ""}`} onClick={() => onComment(file, line, at)} />
      {row.stagePos !== undefined && onStageHunk && (
        <button type="button" className="diff-review-line-action is-stage" aria-label="Stage hunk" title="Stage hunk" disabled={busy} onClick={() => onStageHunk(file.id, row.stagePos!)} />
      )}
    </div>
  );
}

/**
 * A line's text as drawn: spaces become no-break spaces, which the engine draws the same but
 * measures with the words around them as one piece, where every preserved space of a `pre` line
 * is a piece of its own (about half of a row's layout). Tabs stay and keep their stops.
 */
const drawn = (text: string) => text.replaceAll(" ", "\u00a0");

function LineText({ line, colours }: { line: DiffLine; colours?: LineColours }) {
  const pieces = colours?.get(line);
  if (!pieces) return <>{drawn(line.text)}</>;
  return (
    <>
      {pieces.map((t, i) => (
        <span key={i} className="markdown-code-token" style={tokenStyle(t)}>
          {drawn(t.content)}
        </span>
      ))}
    </>
  );
}

export function DiffCommentPopover({ path, line, top, onDismiss }: { path: string; line: DiffLine; top: number; onDismiss(): void }) {
  const [text, setText] = useState("");
  const box = useRef<HTMLDivElement>(null);
  useEscapeLayer(box, () => onDismiss());
  const number = line.kind === "del" ? line.oldNumber : line.newNumber;
  const submit = () => {
    const body = diffCommentText(path, line, text);
    if (!body) return;
    window.dispatchEvent(new CustomEvent("orvex:add-to-chat", { detail: { text: body, mode: "plain" } }));
    onDismiss();
  };
  return (
    <div ref={box} className="diff-comment-popover" role="dialog" style={{ position: "absolute", top, left: 80, width: 320, zIndex: 30 }}>
      <div className="diff-comment-heading">{number !== null ? `${path}:${number}` : path}</div>
      <textarea
        rows={3}
        autoFocus
        placeholder="Leave a comment…"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            submit();
          }
        }}
      />
      <div className="diff-comment-actions">
        <button type="button" onClick={onDismiss}>
          Cancel comment
        </button>
        <span className="diff-comment-hint">{primaryModText}↩ to add</span>
        <button type="button" disabled={!text.trim()} onClick={submit}>
          Add to chat
        </button>
      </div>
    </div>
  );
}
