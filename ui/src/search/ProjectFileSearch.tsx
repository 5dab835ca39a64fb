// The "Search in files" panel of the explorer: a full-text search of the
// project with match case, whole word, regular expression and file
// patterns, its matches grouped by file.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { FileIcon, type ProjectSearchMatch } from "../files";
import { ArrowLeft, CaseSensitive, Loader, Regex, WholeWord } from "../lib/icons";
import { HighlightRange } from "./Highlight";
import { FileSearchState, groupMatches, markRange, statusText, useFileSearchState, type FileSearchFields, type SearchFunction } from "./fileSearchState";

export interface ProjectFileSearchProps {
  cwd: string | null;
  focusToken?: number;
  onOpenFile(path: string, position: { line: number; column: number }, options: { exact: true; pin?: boolean }): void;
  onOpenMatch?(match: ProjectSearchMatch, pin: boolean): void;
  onClose(): void;
  search?: SearchFunction;
}

function Toggle({ label, active, onToggle, children }: { label: string; active: boolean; onToggle(): void; children: ReactNode }) {
  return (
    <button type="button" className="file-search-toggle" aria-label={label} title={label} aria-pressed={active} data-active={active || undefined} onClick={onToggle}>
      {children}
    </button>
  );
}

export function ProjectFileSearch({ cwd, focusToken, onOpenFile, onOpenMatch, onClose, search }: ProjectFileSearchProps) {
  const [state] = useState(() => new FileSearchState(search));
  const snapshot = useFileSearchState(state);
  const inputRef = useRef<HTMLInputElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useEffect(() => () => state.dispose(), [state]);
  useLayoutEffect(() => {
    if (search) state.setSearch(search);
    state.setFolder(cwd);
  }, [state, cwd, search]);
  useEffect(() => {
    inputRef.current?.focus({ preventScroll: true });
    inputRef.current?.select();
  }, [focusToken]);
  const root = useRef<HTMLElement>(null);
  useEscapeLayer(root, () => latestClose.current());

  const header = (
    <div className="file-search-header">
      <button type="button" className="file-search-back" aria-label="Back to files" onClick={onClose}>
        <ArrowLeft size={14} />
      </button>
      <span className="file-search-title">Search in files</span>
    </div>
  );
  if (!cwd || cwd === "~") {
    return (
      <section ref={root} className="file-search" aria-label="Search in files">
        {header}
        <div className="file-search-status">No project folder</div>
      </section>
    );
  }

  const open = (match: ProjectSearchMatch, pin: boolean) => {
    if (onOpenMatch) onOpenMatch(match, pin);
    else onOpenFile(match.path, { line: match.line, column: match.column }, pin ? { exact: true, pin: true } : { exact: true });
  };
  const set = (change: Partial<FileSearchFields>) => state.update(change);
  const status = statusText(snapshot);
  const groups = groupMatches(snapshot.matches);

  return (
    <section ref={root} className="file-search" aria-label="Search in files">
      {header}
      <div className="file-search-controls">
        <div className="file-search-query">
          <input
            ref={inputRef}
            aria-label="Search"
            placeholder="Search"
            spellCheck={false}
            autoCorrect="off"
            value={snapshot.query}
            onChange={(event) => set({ query: event.target.value })}
            onKeyDown={(event) => {
              if (event.key === "Enter" && snapshot.matches[0]) {
                event.preventDefault();
                open(snapshot.matches[0], false);
              }
            }}
          />
          <Toggle label="Match case" active={snapshot.caseSensitive} onToggle={() => set({ caseSensitive: !snapshot.caseSensitive })}>
            <CaseSensitive size={14} />
          </Toggle>
          <Toggle label="Match whole word" active={snapshot.wholeWord} onToggle={() => set({ wholeWord: !snapshot.wholeWord })}>
            <WholeWord size={14} />
          </Toggle>
          <Toggle label="Use regular expression" active={snapshot.regex} onToggle={() => set({ regex: !snapshot.regex })}>
            <Regex size={14} />
          </Toggle>
        </div>
        <input className="file-search-pattern" aria-label="files to include" placeholder="files to include" value={snapshot.include} onChange={(event) => set({ include: event.target.value })} />
        <input className="file-search-pattern" aria-label="files to exclude" placeholder="files to exclude" value={snapshot.exclude} onChange={(event) => set({ exclude: event.target.value })} />
      </div>
      <div className="file-search-status" role="status">
        {snapshot.running ? (
          <>
            <Loader size={12} className="animate-spin" /> Searching…
          </>
        ) : snapshot.error ? (
          <span className="file-search-error">{snapshot.error}</span>
        ) : (
          status
        )}
      </div>
      <div className="file-search-results">
        {groups.map((group) => (
          <div key={group.path} className="file-search-group" data-file-group={group.relative}>
            <div className="file-search-file">
              <FileIcon name={group.name} size={14} />
              <span className="file-search-file-name">{group.name}</span>
              <span className="file-search-count">{group.matches.length}</span>
              <span className="file-search-file-path">{group.relative}</span>
            </div>
            {group.matches.map((match) => (
              <div
                key={`${match.line}:${match.column}`}
                className="file-search-match"
                role="button"
                tabIndex={-1}
                onClick={() => open(match, false)}
                onDoubleClick={() => open(match, true)}
              >
                <span className="file-search-line">{match.line}</span>
                <span className="file-search-preview">
                  <HighlightRange text={match.preview.trimEnd()} range={markRange(match.preview.trimEnd(), snapshot)} />
                </span>
              </div>
            ))}
          </div>
        ))}
      </div>
    </section>
  );
}
