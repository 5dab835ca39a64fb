// The folder picker of the title bar and the composer: a button with the
// project's mark and its home-relative folder, and the menu of the current
// project, the recent ones (the rest in the "More projects" submenu) and a
// new terminal; in move mode the menu lists the projects to move an item to.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { ChevronRight, Terminal } from "../../lib/icons";
import { isProjectFolder, parentDisplayPath, projectName, tildePath } from "../../lib/paths";
import { primaryModText } from "../../lib/platform";
import { Popover } from "../../lib/popover";
import { projectDecor, type DecorMaps } from "../decor";
import { FOLDER_PICKER_SUBMENU_CLOSE_MS, folderPickerRows, folderPickerSections, type FolderPickerRow } from "../folderPicker";
import { recentProjects } from "../memory";
import { useProjectLists } from "../useProjectLists";
import { ProjectIcon } from "./ProjectIcon";

export interface FolderPickerMenuProps {
  anchor: Element | RefObject<Element | null>;
  mode?: "switch" | "move";
  /** The folder shown as current (switch mode) or the item's project (move mode). */
  folder: string | null;
  side?: "top" | "bottom";
  onChoose(path: string): void;
  /** Offered as "New terminal" when a terminal can be opened. */
  onNewTerminal?(): void;
  onClose(): void;
}

function ProjectRowContent({ path, decor }: { path: string; decor: DecorMaps }) {
  const look = projectDecor(path, projectName(path), decor);
  return (
    <>
      <ProjectIcon decor={look} size={14} />
      <span className="project-picker-text">
        <span className="project-picker-label">{look.label}</span>
        <span className="project-picker-path">{parentDisplayPath(path)}</span>
      </span>
    </>
  );
}

const sameRow = (a: FolderPickerRow | undefined, b: FolderPickerRow) => !!a && a.kind === b.kind && (a.kind !== "project" || (b.kind === "project" && a.path === b.path));

export function FolderPickerMenu({ anchor, mode = "switch", folder, side = "bottom", onChoose, onNewTerminal, onClose }: FolderPickerMenuProps) {
  const lists = useProjectLists(folder && isProjectFolder(folder) ? folder : null);
  const sections = useMemo(() => folderPickerSections({ mode, folder, recent: recentProjects(), ordered: lists.all }), [mode, folder, lists]);
  const rows = useMemo(() => folderPickerRows(sections, !!onNewTerminal), [sections, onNewTerminal]);
  const [index, setIndex] = useState(0);
  const [subOpen, setSubOpen] = useState(false);
  const [subIndex, setSubIndex] = useState(-1);
  const moreRow = useRef<HTMLButtonElement | null>(null);
  const list = useRef<HTMLDivElement | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const more = sections.mode === "switch" ? sections.more : [];
  const cancelClose = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };
  const closeLater = () => {
    cancelClose();
    closeTimer.current = setTimeout(() => setSubOpen(false), FOLDER_PICKER_SUBMENU_CLOSE_MS);
  };
  useEffect(() => cancelClose, []);
  useEffect(() => list.current?.focus(), []);
  const choose = (path: string) => {
    onClose();
    onChoose(path);
  };
  const run = (row: FolderPickerRow | undefined) => {
    if (!row) return;
    if (row.kind === "project") choose(row.path);
    else if (row.kind === "more") {
      setSubOpen(true);
      setSubIndex(0);
    } else {
      onClose();
      onNewTerminal?.();
    }
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const inSub = subOpen && subIndex >= 0;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      const step = e.key === "ArrowDown" ? 1 : -1;
      if (inSub) setSubIndex((i) => Math.max(0, Math.min(more.length - 1, i + step)));
      else setIndex((i) => Math.max(0, Math.min(rows.length - 1, i + step)));
    } else if (e.key === "ArrowRight") {
      if (rows[index]?.kind !== "more") return;
      setSubOpen(true);
      setSubIndex(0);
    } else if (e.key === "ArrowLeft") {
      if (!subOpen) return;
      setSubOpen(false);
      setSubIndex(-1);
    } else if (e.key === "Enter" || e.key === " ") {
      if (inSub) {
        if (more[subIndex]) choose(more[subIndex]);
      } else run(rows[index]);
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };
  const rowProps = (row: FolderPickerRow) => {
    const i = rows.findIndex((r) => sameRow(r, row));
    return {
      type: "button" as const,
      role: "menuitem",
      className: "menu-item folder-picker-row",
      "data-active": (i === index && !(subOpen && subIndex >= 0)) || undefined,
      onPointerEnter: () => {
        setIndex(i);
        if (row.kind === "more") {
          cancelClose();
          setSubOpen(true);
        } else if (subOpen) closeLater();
      },
      onClick: () => run(row),
    };
  };
  const projectRow = (path: string) => (
    <button key={path} {...rowProps({ kind: "project", path })} data-project-path={path} title={path}>
      <ProjectRowContent path={path} decor={lists.decor} />
    </button>
  );
  return (
    <Popover
      anchor={anchor}
      side={side}
      align="start"
      gap={4}
      width={288}
      maxHeight={360}
      onDismiss={onClose}
      role="menu"
      aria-label="Project picker"
      className="folder-picker-menu"
    >
      <div ref={list} className="menu-list" tabIndex={-1} onKeyDown={onKeyDown} data-folder-picker-list>
        {sections.mode === "move" ? (
          <>
            <div className="menu-heading">Move to project</div>
            {sections.targets.length === 0 ? <div className="project-picker-empty">No other projects</div> : sections.targets.map(projectRow)}
          </>
        ) : (
          <>
            {sections.current && (
              <>
                <div className="menu-heading">Current project</div>
                {projectRow(sections.current)}
              </>
            )}
            {sections.recent.length > 0 && (
              <>
                <div className="menu-heading">Recent projects</div>
                {sections.recent.map(projectRow)}
              </>
            )}
            {more.length > 0 && (
              <button
                ref={moreRow}
                {...rowProps({ kind: "more" })}
                aria-haspopup="menu"
                aria-expanded={subOpen}
                onPointerLeave={closeLater}
                data-folder-picker-more
              >
                <span className="menu-item-label">More Projects</span>
                <ChevronRight size={12} aria-hidden />
              </button>
            )}
            {onNewTerminal && (
              <>
                <div className="menu-separator" role="separator" />
                <button {...rowProps({ kind: "terminal" })}>
                  <span className="menu-item-label">
                    <Terminal size={13} aria-hidden /> New terminal
                  </span>
                  <span className="menu-shortcut">{primaryModText}`</span>
                </button>
              </>
            )}
          </>
        )}
      </div>
      {subOpen && more.length > 0 && (
        <Popover
          anchor={moreRow}
          side="right"
          align="start"
          gap={4}
          width={288}
          maxHeight={320}
          autoFocus={false}
          onDismiss={() => setSubOpen(false)}
          role="menu"
          aria-label="More projects"
          className="folder-picker-menu"
          onPointerEnter={cancelClose}
          onPointerLeave={closeLater}
        >
          <div className="menu-list">
            {more.map((path, i) => (
              <button
                key={path}
                type="button"
                role="menuitem"
                className="menu-item folder-picker-row"
                data-active={i === subIndex || undefined}
                data-project-path={path}
                title={path}
                onPointerEnter={() => setSubIndex(i)}
                onClick={() => choose(path)}
              >
                <ProjectRowContent path={path} decor={lists.decor} />
              </button>
            ))}
          </div>
        </Popover>
      )}
    </Popover>
  );
}

export interface FolderPickerProps {
  folder: string;
  onChoose(path: string): void;
  onNewTerminal?(): void;
  /** The button's own content instead of the mark and the folder. */
  children?: ReactNode;
  /** The label without a project folder ("No project" in the title bar). */
  emptyText?: string;
  side?: "top" | "bottom";
  className?: string;
  maxWidth?: number;
}

/** The folder picker's button and its menu. */
export function FolderPicker({ folder, onChoose, onNewTerminal, children, emptyText, side = "bottom", className, maxWidth }: FolderPickerProps) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const lists = useProjectLists(isProjectFolder(folder) ? folder : null);
  const real = isProjectFolder(folder);
  const shown = real ? tildePath(folder) : (emptyText ?? tildePath(folder));
  return (
    <>
      <button
        ref={button}
        type="button"
        className={className ? `folder-picker ${className}` : "folder-picker"}
        title={folder}
        aria-label={`Project ${tildePath(folder)}`}
        aria-haspopup="menu"
        aria-expanded={open}
        style={maxWidth ? { maxWidth } : undefined}
        data-project-folder-picker=""
        data-no-drag
        onClick={() => setOpen((v) => !v)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        {children ?? (
          <>
            {real && <ProjectIcon decor={projectDecor(folder, projectName(folder), lists.decor)} size={14} />}
            <span className="folder-picker-text">{shown}</span>
          </>
        )}
      </button>
      {open && <FolderPickerMenu anchor={button} folder={folder} side={side} onChoose={onChoose} onNewTerminal={onNewTerminal} onClose={() => setOpen(false)} />}
    </>
  );
}
