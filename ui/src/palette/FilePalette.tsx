// The "Go to File" palette over the project's files, and the "Command
// Palette" when the query starts with ">". Mounted while open.

import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { cached, FileIcon, load, recentFiles, rememberOpened } from "../files";
import { RefreshCw, Search } from "../lib/icons";
import { StackLayer } from "../lib/popover/layers";
import { useEscapeLayer } from "../lib/popover/escapeLayer";
import { commandRows, fileRows, isCommandQuery, loadPaletteFiles, paletteStatus, type FileListState } from "./paletteState";

export interface FilePaletteProps {
  open: boolean;
  cwd: string;
  openPaths: readonly string[];
  initialQuery: string;
  onOpenFile(path: string, line: null, options: { exact: true; altKey?: true }): void;
  onRunAction(id: string): void;
  onClose(): void;
}

const fileSource = { cached: (folder: string) => cached(folder), load: (folder: string, force: boolean) => load(folder, force) };

function Highlighted({ text, positions, offset = 0, show }: { text: string; positions: readonly number[]; offset?: number; show: boolean }): ReactNode {
  if (!show || positions.length === 0) return text;
  const marks = new Set(positions.map((p) => p - offset));
  return [...text].map((ch, i) =>
    marks.has(i) ? (
      <span key={i} className="palette-match">
        {ch}
      </span>
    ) : (
      ch
    ),
  );
}

export function FilePalette(props: FilePaletteProps) {
  if (!props.open) return null;
  return <OpenPalette {...props} />;
}

function OpenPalette({ cwd, openPaths, initialQuery, onOpenFile, onRunAction, onClose }: FilePaletteProps) {
  const [query, setQuery] = useState(initialQuery);
  const [selected, setSelected] = useState(0);
  const [list, setList] = useState<FileListState>(() => ({ files: cached(cwd) ?? [], loading: false, error: null }));
  const input = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const lastPointer = useRef<{ x: number; y: number } | null>(null);
  const scrollOnSelect = useRef(false);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const loading = loadPaletteFiles(cwd, fileSource, setList);
    setList(loading.initial);
    input.current?.focus();
    return loading.cancel;
  }, [cwd]);

  const layer = useRef<HTMLDivElement>(null);
  useEscapeLayer(layer, () => closeRef.current());

  const commandMode = isCommandQuery(query);
  const commands = useMemo(() => (commandMode ? commandRows(query) : []), [commandMode, query]);
  const files = useMemo(() => (commandMode ? [] : fileRows(list.files, query, recentFiles(cwd), openPaths)), [commandMode, list.files, query, cwd, openPaths]);
  const count = commandMode ? commands.length : files.length;
  const current = count === 0 ? -1 : Math.min(selected, count - 1);
  const status = paletteStatus(cwd, query, list, count);
  const highlight = commandMode ? query.trim().slice(1).trim() !== "" : query.trim() !== "";

  useEffect(() => {
    if (!scrollOnSelect.current) return;
    scrollOnSelect.current = false;
    listRef.current?.querySelector("[data-selected]")?.scrollIntoView({ block: "nearest" });
  }, [current]);

  const pick = (index: number, alt: boolean) => {
    if (commandMode) {
      const c = commands[index];
      if (!c) return;
      onRunAction(c.id);
      onClose();
      return;
    }
    const f = files[index];
    if (!f) return;
    rememberOpened(cwd, f.path);
    onOpenFile(f.path, null, alt ? { exact: true, altKey: true } : { exact: true });
    onClose();
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (count === 0) return;
      scrollOnSelect.current = true;
      setSelected(((current < 0 ? 0 : current) + (e.key === "ArrowDown" ? 1 : -1) + count) % count);
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (current >= 0) pick(current, false);
    } else if (e.key === "Tab") {
      e.preventDefault();
    }
  };

  const hover = (index: number, e: React.PointerEvent, fileList: boolean) => {
    if (fileList) {
      const last = lastPointer.current;
      lastPointer.current = { x: e.clientX, y: e.clientY };
      if (!last || (last.x === e.clientX && last.y === e.clientY)) return;
    }
    if (index !== current) setSelected(index);
  };

  const label = commandMode ? "Command Palette" : "Go to File";
  return (
    <div ref={layer} className="palette-layer" style={{ zIndex: StackLayer.dialog }} onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="palette-box" role="dialog" aria-label={label} data-file-picker>
        <div className="palette-search">
          <Search size={15} aria-hidden />
          <input
            ref={input}
            className="palette-input"
            placeholder="Go to File (type > for commands)"
            aria-label={label}
            autoComplete="off"
            spellCheck={false}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            onKeyDown={onKeyDown}
          />
        </div>
        {status !== null ? (
          <div className="palette-status" role="status">
            {status}
          </div>
        ) : (
          <div ref={listRef} className="palette-list" role="listbox" aria-label={label}>
            {commandMode
              ? commands.map((c, i) => (
                  <div
                    key={c.id}
                    role="option"
                    aria-selected={i === current}
                    data-selected={i === current || undefined}
                    className="palette-row"
                    onPointerMove={(e) => hover(i, e, false)}
                    onClick={() => pick(i, false)}
                  >
                    <RefreshCw size={15} aria-hidden />
                    <span className="palette-name">
                      <Highlighted text={c.label} positions={c.positions} show={highlight} />
                    </span>
                    <kbd className="palette-hint">{c.hint}</kbd>
                  </div>
                ))
              : files.map((f, i) => {
                  const slash = f.relative.lastIndexOf("/");
                  const folder = slash >= 0 ? f.relative.slice(0, slash) : "";
                  return (
                    <div
                      key={f.path}
                      role="option"
                      aria-selected={i === current}
                      data-selected={i === current || undefined}
                      data-path={f.relative}
                      className="palette-row"
                      onPointerMove={(e) => hover(i, e, true)}
                      onClick={(e) => pick(i, e.shiftKey || e.altKey)}
                    >
                      <FileIcon name={f.name} size={16} />
                      <span className="palette-name">
                        <Highlighted text={f.name} positions={f.positions} offset={slash + 1} show={highlight} />
                      </span>
                      {folder && (
                        <span className="palette-folder">
                          <Highlighted text={folder} positions={f.positions.filter((p) => p < slash)} show={highlight} />
                        </span>
                      )}
                    </div>
                  );
                })}
          </div>
        )}
      </div>
    </div>
  );
}
