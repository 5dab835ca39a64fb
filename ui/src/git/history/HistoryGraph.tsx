// The history list with its lane drawing: compact under the changes panel
// (a header that collapses it, 22 px rows) or detailed (a toolbar with search
// and refresh, 44 px rows). A click opens the commit.

import { memo, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { ChevronDown, ChevronRight, GitBranch, RefreshCw, Search, X } from "../../lib/icons";
import type { GitHistoryCommit } from "../types";
import { GitHistoryStore, filterHistory, clampGraphHeight, GRAPH_DEFAULT_HEIGHT } from "./history";
import { buildHistoryRows, COMPACT_ROW_HEIGHT, DETAILED_ROW_HEIGHT, drawHistoryRow, HEAD_COLOR, LANE_WIDTH, type HistoryRef, type HistoryRow } from "./lanes";

export interface HistoryGraphProps {
  cwd: string;
  enabled?: boolean;
  expanded?: boolean;
  selectedSha?: string | null;
  onToggleExpanded?: () => void;
  onOpenCommit?: (commit: GitHistoryCommit, pin?: boolean) => void;
}

export function HistoryGraph({ cwd, enabled = true, expanded = true, selectedSha = null, onToggleExpanded, onOpenCommit }: HistoryGraphProps) {
  const compact = !!onToggleExpanded;
  const store = useMemo(() => new GitHistoryStore(cwd), [cwd]);
  const state = useSyncExternalStore(store.subscribe, store.get);
  const active = enabled && expanded;
  useEffect(() => (active ? store.start() : undefined), [store, active]);
  const rows = useMemo(() => buildHistoryRows(state.commits), [state.commits]);
  const [search, setSearch] = useState<{ open: boolean; query: string }>({ open: false, query: "" });
  useEffect(() => setSearch({ open: false, query: "" }), [cwd]);
  const shown = useMemo(() => (compact ? state.commits : filterHistory(state.commits, search.query)), [compact, state.commits, search.query]);
  const filtering = shown !== state.commits;
  const rowBySha = useMemo(() => new Map(rows.map((r) => [r.sha, r])), [rows]);
  if (!cwd || cwd === "~") return <div className="git-view-message">No project folder</div>;
  const height = compact ? COMPACT_ROW_HEIGHT : DETAILED_ROW_HEIGHT;
  const headCommit = state.commits.find((c) => c.head);
  const headName = headCommit?.refs.find((r) => r.kind === "local")?.name;

  let body: React.ReactNode;
  if (state.commits.length === 0) body = <div className="history-empty">{state.error && compact ? state.error : state.loading ? "Loading history…" : state.error ? "" : "No commits yet"}</div>;
  else if (shown.length === 0) body = <div className="history-empty">No matching commits</div>;
  else
    body = (
      <div className="history-rows" role="list">
        {shown.map((commit) => (
          <HistoryRowView
            key={commit.sha}
            commit={commit}
            row={rowBySha.get(commit.sha)!}
            height={height}
            compact={compact}
            filtering={filtering}
            selected={commit.sha === selectedSha}
            onOpen={onOpenCommit}
          />
        ))}
      </div>
    );

  return (
    <div className={`history-graph ${compact ? "is-compact" : "is-detailed"}`} data-history-graph={cwd}>
      {compact ? (
        <button type="button" className="history-header" aria-label={expanded ? "Collapse graph" : "Expand graph"} aria-expanded={expanded} onClick={onToggleExpanded}>
          {expanded ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
          <span>Graph</span>
        </button>
      ) : (
        <div className="history-toolbar" role="toolbar" aria-label="History">
          <span className="history-branch" title={headName ? undefined : headCommit ? "Detached HEAD" : undefined}>
            {headName ?? headCommit?.shortSha ?? "History"}
          </span>
          <span className="flex-1" />
          {search.open ? (
            <>
              <input
                autoFocus
                className="history-search"
                placeholder="Search history…"
                aria-label="Search commits"
                value={search.query}
                onChange={(e) => setSearch({ open: true, query: e.target.value })}
                onKeyDown={(e) => e.key === "Escape" && (e.preventDefault(), setSearch({ open: false, query: "" }))}
              />
              <button type="button" aria-label="Close history search" title="Close search" onClick={() => setSearch({ open: false, query: "" })}>
                <X size={12} />
              </button>
            </>
          ) : (
            <button type="button" aria-label="Search history" title="Search history" onClick={() => setSearch({ open: true, query: "" })}>
              <Search size={12} />
            </button>
          )}
          <button type="button" aria-label="Refresh history" title="Refresh history" disabled={state.loading} onClick={() => void store.refresh()}>
            <RefreshCw size={12} className={state.loading ? "animate-spin" : undefined} />
          </button>
        </div>
      )}
      {!compact && state.error && (
        <div className="history-error" role="alert">
          {state.error}
        </div>
      )}
      {(!compact || expanded) && body}
    </div>
  );
}

function tooltip(commit: GitHistoryCommit): string {
  let text = `${commit.shortSha} ${commit.subject}`;
  if (commit.author) text += ` — ${commit.author}`;
  const date = new Date(commit.timestamp * 1000);
  if (commit.timestamp > 0 && !Number.isNaN(date.getTime())) text += `\n${date.toLocaleString()}`;
  if (commit.refs.length > 0) text += `\n${commit.refs.map((r) => r.name).join(", ")}`;
  return text;
}

function badgeOf(refs: readonly HistoryRef[]): HistoryRef | undefined {
  return refs.find((r) => r.color) ?? refs[0];
}

const HistoryRowView = memo(function HistoryRowView(props: {
  commit: GitHistoryCommit;
  row: HistoryRow;
  height: number;
  compact: boolean;
  filtering: boolean;
  selected: boolean;
  onOpen?: (commit: GitHistoryCommit, pin?: boolean) => void;
}) {
  const { commit, row, height, compact, filtering } = props;
  const drawing = useMemo(() => drawHistoryRow(row, height), [row, height]);
  const badge = badgeOf(row.refs);
  const width = filtering ? 22 : drawing.width;
  const cx = (c: { cx: number }) => (filtering ? LANE_WIDTH : c.cx);
  const date = new Date(commit.timestamp * 1000);
  return (
    <button
      type="button"
      role="listitem"
      className={`history-row${row.kind === "HEAD" ? " is-head" : ""}`}
      data-history-sha={commit.sha}
      aria-selected={props.selected}
      title={tooltip(commit)}
      style={{ height }}
      onClick={() => props.onOpen?.(commit)}
      onDoubleClick={() => props.onOpen?.(commit, true)}
    >
      <svg className="history-lanes" width={width} height={height} aria-hidden="true">
        {!filtering && drawing.paths.map((p, i) => <path key={i} d={p.d} stroke={p.color} strokeWidth={p.strokeWidth} fill="none" strokeLinecap="round" />)}
        {drawing.circles.map((c, i) => (
          <circle key={i} cx={cx(c)} cy={c.cy} r={c.r} strokeWidth={c.strokeWidth} fill={c.fill ?? "var(--color-background-base)"} stroke={compact ? (c.fill ? drawing.circleColor : "var(--color-background-base)") : "var(--color-background-base)"} />
        ))}
      </svg>
      {compact ? (
        <span className="history-line">
          <span className="history-subject">{commit.subject || commit.shortSha}</span>
          <span className="history-author">{commit.author}</span>
          {badge && <RefBadge badge={badge} />}
        </span>
      ) : (
        <span className="history-lines">
          <span className="history-line">
            <span className="history-subject">{commit.subject || commit.shortSha}</span>
            {badge && <RefBadge badge={badge} />}
          </span>
          <span className="history-line history-meta">
            <span>{commit.author}</span>
            <span>{date.toLocaleDateString(undefined, { month: "short", day: "numeric" })}</span>
            <span>{commit.shortSha}</span>
          </span>
        </span>
      )}
    </button>
  );
});

function RefBadge({ badge }: { badge: HistoryRef }) {
  return (
    <span className="history-badge" style={{ background: badge.color ?? HEAD_COLOR }}>
      {badge.kind === "local" && <GitBranch size={10} />}
      <span>{badge.name}</span>
    </span>
  );
}

/** The separator above the graph: drag to resize (painted once a frame), double click for the default height. */
export function GraphResizeHandle({ height, onHeightPaint, onHeightCommit, maxHeight }: { height: number; onHeightPaint(h: number): void; onHeightCommit(h: number): void; maxHeight(): number }) {
  const drag = useRef<{ startY: number; startHeight: number; value: number; frame: number } | null>(null);
  return (
    <div
      className="history-resize"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize graph"
      aria-valuenow={height}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        drag.current = { startY: e.clientY, startHeight: height, value: height, frame: 0 };
        document.documentElement.style.cursor = "row-resize";
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d) return;
        d.value = clampGraphHeight(d.startHeight - (e.clientY - d.startY), maxHeight());
        if (!d.frame)
          d.frame = requestAnimationFrame(() => {
            if (drag.current === d) {
              d.frame = 0;
              onHeightPaint(d.value);
            }
          });
      }}
      onPointerUp={(e) => endDrag(e.currentTarget, e.pointerId)}
      onPointerCancel={(e) => endDrag(e.currentTarget, e.pointerId)}
      onDoubleClick={() => onHeightCommit(GRAPH_DEFAULT_HEIGHT)}
    />
  );
  function endDrag(el: Element, pointerId: number) {
    const d = drag.current;
    if (!d) return;
    drag.current = null;
    cancelAnimationFrame(d.frame);
    document.documentElement.style.cursor = "";
    if (el.hasPointerCapture(pointerId)) el.releasePointerCapture(pointerId);
    onHeightCommit(d.value);
  }
}
