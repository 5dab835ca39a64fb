// The project picker (a searchable list of projects, current first) and the
// switcher button that opens it.

import { useMemo, useRef, useState, type RefObject } from "react";
import { Check, ChevronDown, FolderPlus } from "../../lib/icons";
import { parentDisplayPath, pathKey, projectName } from "../../lib/paths";
import { ListSearchField } from "../../lib/listSearch";
import { Popover } from "../../lib/popover";
import { projectDecor, type DecorMaps } from "../decor";
import type { ProjectEntry } from "../memory";
import { ProjectIcon } from "./ProjectIcon";

export interface ProjectPickerProps {
  anchor: Element | RefObject<Element | null>;
  projects: readonly ProjectEntry[];
  current: string | null;
  decor: DecorMaps;
  label?: string;
  flyout?: boolean;
  onChoose(path: string): void;
  onNewProject?(): void;
  onContextMenu?(path: string, at: { x: number; y: number }): void;
  onClose(): void;
}

/** Projects whose "{label}\n{path}" holds the query, current first. */
export function pickerProjects(projects: readonly ProjectEntry[], current: string | null, query: string, decor: DecorMaps): ProjectEntry[] {
  const q = query.trim().toLowerCase();
  const key = current ? pathKey(current) : null;
  const first = projects.filter((p) => pathKey(p.path) === key);
  const rest = projects.filter((p) => pathKey(p.path) !== key);
  return [...first, ...rest].filter((p) => !q || `${projectDecor(p.path, projectName(p.path), decor).label}\n${p.path}`.toLowerCase().includes(q));
}

export function ProjectPicker({ anchor, projects, current, decor, label = "Project picker", flyout, onChoose, onNewProject, onContextMenu, onClose }: ProjectPickerProps) {
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const list = useMemo(() => pickerProjects(projects, current, query, decor), [projects, current, query, decor]);
  const choose = (path: string) => {
    onClose();
    if (!current || pathKey(path) !== pathKey(current)) onChoose(path);
  };
  return (
    <Popover
      anchor={anchor}
      side={flyout ? "right" : "bottom"}
      align="start"
      gap={flyout ? -4 : 4}
      width={286}
      maxHeight={380}
      onDismiss={onClose}
      role="dialog"
      aria-label={label}
      className="project-picker"
    >
      <ListSearchField
        label="Search projects..."
        query={query}
        count={list.length}
        setQuery={setQuery}
        setIndex={setIndex}
        onEnter={() => list[index] && choose(list[index].path)}
      />
      <div className="project-picker-list" role="listbox" aria-label="Projects">
        {list.length === 0 && <div className="project-picker-empty">No projects found</div>}
        {list.map((p, i) => {
          const look = projectDecor(p.path, projectName(p.path), decor);
          const isCurrent = !!current && pathKey(p.path) === pathKey(current);
          return (
            <button
              key={p.path}
              type="button"
              role="option"
              aria-selected={i === index}
              className="project-picker-row"
              data-active={i === index || undefined}
              data-project-path={p.path}
              onMouseEnter={() => setIndex(i)}
              onClick={() => choose(p.path)}
              onContextMenu={(e) => {
                if (!onContextMenu) return;
                e.preventDefault();
                onContextMenu(p.path, { x: e.clientX, y: e.clientY });
              }}
            >
              <span className="project-picker-check">{isCurrent && <Check size={13} />}</span>
              <ProjectIcon decor={look} />
              <span className="project-picker-text">
                <span className="project-picker-label">{look.label}</span>
                <span className="project-picker-path">{parentDisplayPath(p.path)}</span>
              </span>
            </button>
          );
        })}
      </div>
      {onNewProject && (
        <div className="project-picker-footer">
          <button
            type="button"
            className="project-picker-row"
            onClick={() => {
              onClose();
              onNewProject();
            }}
          >
            <span className="project-picker-check" />
            <FolderPlus size={14} />
            <span className="project-picker-label">New project</span>
          </button>
        </div>
      )}
    </Popover>
  );
}

export interface ProjectSwitcherProps {
  projects: readonly ProjectEntry[];
  current: string | null;
  decor: DecorMaps;
  compact?: boolean;
  onChoose(path: string): void;
  onNewProject?(): void;
}

export function ProjectSwitcher({ projects, current, decor, compact, onChoose, onNewProject }: ProjectSwitcherProps) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const known = current && projects.some((p) => pathKey(p.path) === pathKey(current));
  const look = known && current ? projectDecor(current, projectName(current), decor) : null;
  const label = look?.label ?? "Choose project";
  return (
    <>
      <button
        ref={button}
        type="button"
        className={compact ? "project-switcher project-switcher-compact" : "project-switcher"}
        aria-label={`Switch project, current project ${label}`}
        aria-expanded={open}
        data-rail-tip={compact ? label : undefined}
        title={compact ? label : undefined}
        onClick={() => setOpen((v) => !v)}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") {
            e.preventDefault();
            setOpen(true);
          }
        }}
      >
        {look ? <ProjectIcon decor={look} /> : <FolderPlus size={14} />}
        {!compact && <span className="project-switcher-label">{label}</span>}
        {!compact && <ChevronDown size={12} />}
      </button>
      {open && (
        <ProjectPicker anchor={button} flyout={compact} projects={projects} current={current} decor={decor} onChoose={onChoose} onNewProject={onNewProject} onClose={() => setOpen(false)} />
      )}
    </>
  );
}
