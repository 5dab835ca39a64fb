// The project picker (a searchable list of the orvos and the projects,
// current first) and the switcher button that opens it; in move mode the
// switcher opens the folder picker's list of projects to move an item to.

import { useMemo, useRef, useState, type RefObject } from "react";
import { Check, ChevronDown, FolderPlus, Plus } from "../../lib/icons";
import { parentDisplayPath, pathKey, projectName } from "../../lib/paths";
import { ListSearchField } from "../../lib/listSearch";
import { Popover } from "../../lib/popover";
import { projectDecor, type DecorMaps } from "../decor";
import type { ProjectEntry } from "../memory";
import { matchingOrvos, switcherAction, switcherLabel, usePickerOrvos } from "../pickerOrvos";
import { useProjectLists } from "../useProjectLists";
import { FolderPickerMenu } from "./FolderPicker";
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
  const orvoSource = usePickerOrvos();
  const orvos = useMemo(() => (orvoSource ? matchingOrvos(orvoSource.orvos, query) : []), [orvoSource, query]);
  const list = useMemo(() => pickerProjects(projects, current, query, decor), [projects, current, query, decor]);
  const activeOrvo = orvoSource?.activeId ?? null;
  const count = orvos.length + list.length;
  const choose = (path: string) => {
    onClose();
    if (activeOrvo || !current || pathKey(path) !== pathKey(current)) onChoose(path);
  };
  const chooseOrvo = (id: string) => {
    onClose();
    orvoSource?.open(id);
  };
  const chooseAt = (i: number) => {
    if (i < orvos.length) chooseOrvo(orvos[i].id);
    else if (list[i - orvos.length]) choose(list[i - orvos.length].path);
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
        label={orvoSource ? "Search orvos and projects..." : "Search projects..."}
        query={query}
        count={count}
        setQuery={setQuery}
        setIndex={setIndex}
        onEnter={() => chooseAt(index)}
      />
      <div className="project-picker-list" role="listbox" aria-label="Projects">
        {orvos.map((o, i) => (
          <button
            key={o.id}
            type="button"
            role="option"
            aria-selected={i === index}
            className="project-picker-row"
            data-active={i === index || undefined}
            data-picker-orvo={o.id}
            onMouseEnter={() => setIndex(i)}
            onClick={() => chooseOrvo(o.id)}
          >
            <span className="project-picker-check">{o.id === activeOrvo && <Check size={13} />}</span>
            {o.icon}
            <span className="project-picker-text">
              <span className="project-picker-label">{o.name}</span>
            </span>
            <span className="project-picker-tag">Orvo</span>
          </button>
        ))}
        {list.length === 0 && <div className="project-picker-empty">No projects found</div>}
        {list.map((p, n) => {
          const i = orvos.length + n;
          const look = projectDecor(p.path, projectName(p.path), decor);
          const isCurrent = !activeOrvo && !!current && pathKey(p.path) === pathKey(current);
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
              onKeyDown={(e) => {
                if (!onContextMenu || !(e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey))) return;
                e.preventDefault();
                const r = e.currentTarget.getBoundingClientRect();
                onContextMenu(p.path, { x: r.left, y: r.bottom });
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
      {(onNewProject || orvoSource?.create) && (
        <div className="project-picker-footer">
          {orvoSource?.create && (
            <button
              type="button"
              className="project-picker-row"
              onClick={() => {
                onClose();
                orvoSource.create?.();
              }}
            >
              <span className="project-picker-check" />
              <Plus size={14} />
              <span className="project-picker-label">New orvo</span>
            </button>
          )}
          {onNewProject && (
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
          )}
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
  /** "move": the button names the item's project and opens the list of projects to move it to. */
  mode?: "switch" | "move";
  /** What move mode moves ("note" by default). */
  itemKind?: string;
  onChoose(path: string): void;
  onNewProject?(): void;
}

export function ProjectSwitcher({ projects, current, decor, compact, mode = "switch", itemKind, onChoose, onNewProject }: ProjectSwitcherProps) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const orvos = usePickerOrvos();
  const known = current && (mode === "move" || projects.some((p) => pathKey(p.path) === pathKey(current)));
  const look = known && current ? projectDecor(current, projectName(current), decor) : null;
  const orvo = mode === "switch" && orvos?.activeId ? (orvos.orvos.find((o) => o.id === orvos.activeId) ?? null) : null;
  const label = orvo?.name ?? look?.label ?? "Choose project";
  const ariaLabel = switcherLabel({ action: switcherAction(mode, !!look, itemKind), projectLabel: look?.label ?? null, orvo });
  return (
    <>
      <button
        ref={button}
        type="button"
        className={compact ? "project-switcher project-switcher-compact" : "project-switcher"}
        aria-label={ariaLabel}
        aria-expanded={open}
        data-project-switcher={mode}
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
        {orvo ? orvo.icon : look ? <ProjectIcon decor={look} /> : <FolderPlus size={14} />}
        {!compact && <span className="project-switcher-label">{label}</span>}
        {!compact && <ChevronDown size={12} />}
      </button>
      {open && mode === "move" && <FolderPickerMenu anchor={button} mode="move" folder={current} onChoose={onChoose} onClose={() => setOpen(false)} />}
      {open && mode === "switch" && (
        <ProjectPicker anchor={button} flyout={compact} projects={projects} current={current} decor={decor} onChoose={onChoose} onNewProject={onNewProject} onClose={() => setOpen(false)} />
      )}
    </>
  );
}

/** The switcher in move mode over the ordered projects: the note and task editors' project picker. */
export function MoveToProjectSwitcher({ current, itemKind, compact, onChoose }: { current: string | null; itemKind?: string; compact?: boolean; onChoose(path: string): void }) {
  const lists = useProjectLists(null);
  return <ProjectSwitcher mode="move" itemKind={itemKind} compact={compact} projects={lists.all} current={current} decor={lists.decor} onChoose={onChoose} />;
}

/** The switcher over the window's ordered projects (the sidebar's project bar). */
export function CurrentProjectSwitcher({ current, compact, onSelect, onOpenFolder }: { current: string; compact?: boolean; onSelect(path: string): void; onOpenFolder?(): void }) {
  const lists = useProjectLists(current);
  return <ProjectSwitcher compact={compact} projects={lists.all} current={current} decor={lists.decor} onChoose={onSelect} onNewProject={onOpenFolder} />;
}
