// The search view ("Search everything..."): conversations, messages, files,
// file contents and projects from one input, shown over the window or in a
// tab of its own.

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { FileIcon } from "../files";
import { Chatting, Folder, Loader, MessageSquare, PanelLeft, Search } from "../lib/icons";
import { projectName, tildePath } from "../lib/paths";
import { firstOccurrence, HighlightPositions, HighlightRange } from "./Highlight";
import { SCOPES, type Hit, type HistoryItem, type KnownProject, type OpenSession } from "./hits";
import { SearchViewState, useSearchViewState, type SearchServices } from "./searchViewState";

export interface OpenFileOptions {
  exact: true;
  modifier?: "meta" | "ctrl" | "shift" | "alt";
}

export interface SearchViewProps {
  tabbed?: boolean;
  open: boolean;
  cwd: string | null;
  projects: readonly KnownProject[];
  history: readonly HistoryItem[];
  openSessions: readonly OpenSession[];
  focusToken?: number;
  /** The window's sidebar is collapsed: the view offers its toggle. */
  sidebarCollapsed?: boolean;
  /** The side rail is shown beside the view: the header leaves room for it. */
  railShown?: boolean;
  onClose(): void;
  onToggleSidebar?(): void;
  onOpenFile(path: string, position: { line: number; column: number } | undefined, options: OpenFileOptions): void;
  onOpenSession(sessionId: string, blockId?: string, query?: string): void;
  onOpenProject(path: string): void;
  /** Stand-ins for the core's searches (tests). */
  services?: SearchServices;
}

function modifierOf(event: { metaKey: boolean; ctrlKey: boolean; shiftKey: boolean; altKey: boolean }): OpenFileOptions["modifier"] {
  if (event.metaKey) return "meta";
  if (event.ctrlKey) return "ctrl";
  if (event.shiftKey) return "shift";
  if (event.altKey) return "alt";
  return undefined;
}

function HitRow({ hit, query }: { hit: Hit; query: string }) {
  switch (hit.kind) {
    case "conversation":
      return (
        <>
          <Chatting size={14} className="search-row-icon" />
          <span className="search-row-title">
            <HighlightPositions text={hit.title} positions={hit.positions} />
          </span>
          <span className="search-row-detail">{projectName(hit.cwd)}</span>
        </>
      );
    case "message":
      return (
        <>
          <MessageSquare size={14} className="search-row-icon" />
          <span className="search-row-title">
            <HighlightRange text={hit.preview || hit.title} range={firstOccurrence(hit.preview || hit.title, query)} />
          </span>
          <span className="search-row-detail">{hit.title}</span>
        </>
      );
    case "file":
      return (
        <>
          <FileIcon name={hit.name} size={14} />
          <span className="search-row-title">
            <HighlightPositions text={hit.name} positions={hit.positions} offset={hit.relative.length - hit.name.length} />
          </span>
          <span className="search-row-detail">{hit.relative}</span>
        </>
      );
    case "content":
      return (
        <>
          <FileIcon name={hit.name} size={14} />
          <span className="search-row-title search-row-code">
            <HighlightRange text={hit.preview} range={firstOccurrence(hit.preview, query)} />
          </span>
          <span className="search-row-detail">
            {hit.relative}:{hit.line}
          </span>
        </>
      );
    case "project":
      return (
        <>
          {hit.logo ? <img src={hit.logo} alt="" className="search-row-logo" /> : <Folder size={14} className="search-row-icon" />}
          <span className="search-row-title">
            <HighlightPositions text={hit.name} positions={hit.positions} />
          </span>
          <span className="search-row-detail">{tildePath(hit.path)}</span>
        </>
      );
  }
}

export function SearchView(props: SearchViewProps) {
  const { tabbed = false, open, cwd, projects, history, openSessions, focusToken, sidebarCollapsed, railShown, onClose, onToggleSidebar } = props;
  const [state] = useState(() => new SearchViewState(props.services));
  const snapshot = useSearchViewState(state);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const byKeyboard = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => () => state.dispose(), [state]);
  useLayoutEffect(() => {
    state.setInputs({ open, cwd, projects, history, openSessions }, tabbed);
  }, [state, open, cwd, projects, history, openSessions, tabbed]);

  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => inputRef.current?.focus({ preventScroll: true }));
    return () => cancelAnimationFrame(frame);
  }, [open, focusToken]);

  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(root, () => latest.current.onClose(), { enabled: open });

  useEffect(() => {
    if (!byKeyboard.current) return;
    byKeyboard.current = false;
    listRef.current?.querySelector<HTMLElement>(`[data-search-row="${snapshot.active}"]`)?.scrollIntoView({ block: "nearest" });
  }, [snapshot.active]);

  if (!open) return null;
  const query = snapshot.query.trim();

  const openHit = (hit: Hit, modifier?: OpenFileOptions["modifier"]) => {
    const p = latest.current;
    const options: OpenFileOptions = modifier ? { exact: true, modifier } : { exact: true };
    if (hit.kind === "file") p.onOpenFile(hit.path, undefined, options);
    else if (hit.kind === "content") p.onOpenFile(hit.path, { line: hit.line, column: hit.column }, options);
    else if (hit.kind === "conversation") p.onOpenSession(hit.sessionId);
    else if (hit.kind === "message") p.onOpenSession(hit.sessionId, hit.blockId, query);
    else p.onOpenProject(hit.path);
    p.onClose();
  };

  return (
    <div ref={root} className="search-view" data-tabbed={tabbed || undefined} data-rail={railShown || undefined} role="dialog" aria-label="Search everything">
      <div className="search-view-panel">
        <div className="search-view-header">
          {sidebarCollapsed && onToggleSidebar && (
            <button type="button" className="search-view-sidebar" aria-label="Toggle sidebar" onClick={onToggleSidebar}>
              <PanelLeft size={14} />
            </button>
          )}
          <Search size={15} className="search-view-glass" />
          <input
            ref={inputRef}
            className="search-view-input"
            placeholder="Search everything..."
            aria-label="Search"
            spellCheck={false}
            autoCorrect="off"
            autoCapitalize="off"
            value={snapshot.query}
            onChange={(event) => state.setQuery(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "ArrowDown" || event.key === "ArrowUp") {
                event.preventDefault();
                byKeyboard.current = true;
                state.move(event.key === "ArrowDown" ? 1 : -1);
              } else if (event.key === "Enter") {
                event.preventDefault();
                const hit = snapshot.rows[snapshot.active];
                if (hit) openHit(hit, modifierOf(event));
              }
            }}
          />
          {snapshot.running && <Loader size={14} className="search-view-spinner animate-spin" aria-label="Searching" />}
        </div>
        <div className="search-view-scopes" role="tablist" aria-label="Search scope">
          {SCOPES.map((scope) => (
            <button
              key={scope}
              type="button"
              role="tab"
              aria-selected={snapshot.scope === scope}
              className="search-view-scope"
              data-active={snapshot.scope === scope || undefined}
              onClick={() => {
                state.setScope(scope);
                inputRef.current?.focus();
              }}
            >
              {scope}
            </button>
          ))}
        </div>
        <div ref={listRef} className="search-view-results" role="listbox" aria-label="Search results">
          {!query && <div className="search-view-empty">Find files, conversations, messages, and projects.</div>}
          {query && snapshot.truncated && <div className="search-view-note">Results limited to the first matches</div>}
          {query && snapshot.rows.length === 0 && snapshot.error && <div className="search-view-error">{snapshot.error}</div>}
          {query && snapshot.rows.length === 0 && !snapshot.running && !snapshot.error && <div className="search-view-empty">No results</div>}
          {snapshot.rows.map((hit, index) => (
            <div
              key={hit.id}
              role="option"
              aria-selected={index === snapshot.active}
              className="search-row"
              data-search-row={index}
              data-kind={hit.kind}
              data-active={index === snapshot.active || undefined}
              onPointerMove={(event) => {
                const last = pointer.current;
                pointer.current = { x: event.clientX, y: event.clientY };
                if (last && (last.x !== event.clientX || last.y !== event.clientY)) state.setActive(index);
              }}
              onClick={(event) => openHit(hit, modifierOf(event))}
            >
              <HitRow hit={hit} query={query} />
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
