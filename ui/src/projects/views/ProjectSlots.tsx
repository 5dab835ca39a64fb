// The inset layout's project header and strip: up to four project slots kept
// at hand (the current one draws the project picker) and, at the sidebar's
// bottom, a strip of the ordered projects five at a time.

import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { ChevronLeft, ChevronRight, Plus, X } from "../../lib/icons";
import { pathKey, projectName, tildePath } from "../../lib/paths";
import { prefersReducedMotion } from "../../lib/appearance";
import { projectDecor } from "../decor";
import {
  addSlot,
  canAddSlot,
  makeSlotCurrent,
  neighbourSlot,
  projectStripStart,
  railOrder,
  readProjectSlots,
  removeSlot,
  setRailOrder,
  stripRailOrder,
  sameProject,
  shownSlots,
  STRIP_VISIBLE,
  writeProjectSlots,
  type ProjectSlots as Slots,
} from "../memory";
import { shortcutLabel } from "../../keys";
import { useProjectLists } from "../useProjectLists";
import { ProjectMenu, type MenuPlace, type ProjectMenuActions } from "./ProjectMenu";
import { ProjectIcon } from "./ProjectIcon";
import { ProjectPicker, ProjectSwitcher } from "./ProjectPicker";

export interface ProjectSlotsProps {
  current: string;
  onSelect(path: string): void;
  onOpenFolder?(): void;
  /** What the current slot draws in place of the project switcher (the project header's picker). */
  currentPicker?: ReactNode;
}

/** The slots follow the current project; closing the current slot selects its neighbour first. */
export function ProjectSlots({ current, onSelect, onOpenFolder, currentPicker }: ProjectSlotsProps) {
  const lists = useProjectLists(current);
  const recent = lists.all.map((p) => p.path);
  const [slots, setSlots] = useState<Slots>(() => readProjectSlots());
  const closing = useRef<string | null>(null);
  const addButton = useRef<HTMLButtonElement | null>(null);
  const [adding, setAdding] = useState(false);
  const group = useRef<HTMLDivElement | null>(null);
  const marker = useRef<HTMLSpanElement | null>(null);

  // Every project change makes the new project current (a slot closed while current goes first).
  useEffect(() => {
    setSlots((s) => {
      let next = s;
      if (closing.current && !sameProject(closing.current, current)) {
        next = removeSlot(next, closing.current);
        closing.current = null;
      }
      return current && current !== "~" ? makeSlotCurrent(next, current) : next;
    });
  }, [current]);
  useEffect(() => writeProjectSlots(slots), [slots]);

  const shown = shownSlots(slots, current, recent);
  const currentPath = shown.paths[shown.active] ?? null;

  // The selection marker moves to the current slot.
  useLayoutEffect(() => {
    const box = group.current;
    const mark = marker.current;
    const el = box?.querySelector<HTMLElement>("[data-slot-current]");
    if (!box || !mark || !el) return;
    mark.style.transition = prefersReducedMotion() || !mark.style.width ? "none" : "";
    mark.style.left = `${el.offsetLeft}px`;
    mark.style.width = `${el.offsetWidth}px`;
  });

  const close = (path: string) => {
    if (shown.paths.length <= 1) return;
    if (currentPath && sameProject(path, currentPath)) {
      const next = neighbourSlot(shown, path);
      if (!next) return;
      closing.current = path;
      onSelect(next);
    } else setSlots((s) => removeSlot(s, path));
  };

  if (!current || current === "~") {
    return (
      <div className="project-slots" role="group" aria-label="Project slots">
        <span className="project-slots-none">Workspace</span>
      </div>
    );
  }
  return (
    <div className="project-slots" role="group" aria-label="Project slots">
      <div ref={group} className={shown.paths.length > 1 ? "project-slot-group project-slot-group-framed" : "project-slot-group"}>
        {shown.paths.length > 1 && <span ref={marker} className="project-slot-marker" aria-hidden />}
        {shown.paths.map((path) => {
          const isCurrent = !!currentPath && sameProject(path, currentPath);
          const look = projectDecor(path, projectName(path), lists.decor);
          return (
            <div
              key={pathKey(path)}
              className="project-slot"
              data-project-slot={path}
              data-slot-current={isCurrent || undefined}
              onAuxClick={(e) => {
                if (e.button === 1) close(path);
              }}
              onPointerDown={(e) => e.button === 1 && e.preventDefault()}
            >
              {isCurrent ? (
                currentPicker ?? <ProjectSwitcher projects={lists.all} current={current} decor={lists.decor} onChoose={onSelect} onNewProject={onOpenFolder} />
              ) : (
                <button type="button" className="project-slot-button" aria-label={`Switch to ${look.label}`} title={`${look.label}\n${path}`} onClick={() => onSelect(path)}>
                  <ProjectIcon decor={look} />
                </button>
              )}
              {shown.paths.length > 1 && (
                <button type="button" className="project-slot-close" title="Close slot" aria-label={`Close ${look.label} slot`} onClick={() => close(path)}>
                  <X size={10} />
                </button>
              )}
            </div>
          );
        })}
      </div>
      {canAddSlot(shown) && (
        <button ref={addButton} type="button" className="project-slot-add" aria-label="Add a project slot" title="Add a project slot" aria-expanded={adding} onClick={() => setAdding((v) => !v)}>
          <Plus size={13} />
        </button>
      )}
      {adding && (
        <ProjectPicker
          anchor={addButton}
          label="Add a project slot"
          projects={lists.all}
          current={null}
          decor={lists.decor}
          onChoose={(path) => {
            setSlots((s) => addSlot(s, path));
            onSelect(path);
          }}
          onNewProject={onOpenFolder}
          onClose={() => setAdding(false)}
        />
      )}
    </div>
  );
}

export interface ProjectStripProps extends ProjectMenuActions {
  current: string;
  busy: ReadonlySet<string>;
  onSelect(path: string): void;
}

/** The tooltip detail of a strip tab: the current shortcuts of the project steps. */
function stepShortcuts(): string {
  const previous = shortcutLabel("Project: Previous");
  const next = shortcutLabel("Project: Next");
  return [previous && `Previous ${previous}`, next && `Next ${next}`].filter(Boolean).join(" · ");
}

/** The ordered projects, five at a time, with the current one kept in view. */
export function ProjectStrip({ current, busy, onSelect, ...actions }: ProjectStripProps) {
  const lists = useProjectLists(current);
  const [menu, setMenu] = useState<{ path: string; at: MenuPlace } | null>(null);
  const paths = lists.all.map((p) => p.path);
  const at = paths.findIndex((p) => sameProject(p, current));
  const [start, setStart] = useState(() => projectStripStart(paths.length, at, 0));
  // Projects the stored rail order lacks make the strip's list the rail order.
  const key = paths.join("\n");
  useEffect(() => {
    const next = stripRailOrder(railOrder(), key ? key.split("\n") : []);
    if (next) setRailOrder(next);
  }, [key]);
  // Another current project scrolls the window only as far as needed to show it.
  useEffect(() => setStart((s) => projectStripStart(paths.length, at, s)), [at, paths.length]);
  const first = projectStripStart(paths.length, -1, start);
  const row = useRef<HTMLDivElement | null>(null);
  const shownStart = useRef(first);
  // Each move slides the strip in from 12 px on the side it came from.
  useLayoutEffect(() => {
    const dir = Math.sign(first - shownStart.current);
    shownStart.current = first;
    const el = row.current;
    if (!dir || !el || prefersReducedMotion() || typeof el.animate !== "function") return;
    el.animate([{ transform: `translateX(${12 * dir}px)`, opacity: 0.4 }, { transform: "none", opacity: 1 }], { duration: 200, easing: "cubic-bezier(0.32, 0.72, 0, 1)" });
  }, [first]);

  if (paths.length < 2) return null;
  const visible = paths.slice(first, first + STRIP_VISIBLE);
  const move = (step: number) => setStart(projectStripStart(paths.length, -1, first + step));
  return (
    <div className="project-strip" data-project-strip>
      <button type="button" className="project-strip-step" aria-label="Previous projects" title="Previous projects" disabled={first === 0} onClick={() => move(-1)}>
        <ChevronLeft size={12} />
      </button>
      <div ref={row} className="project-strip-row" role="tablist" aria-label="Projects">
        {visible.map((path) => {
          const look = projectDecor(path, projectName(path), lists.decor);
          const isCurrent = sameProject(path, current);
          const working = busy.has(pathKey(path));
          return (
            <button
              key={pathKey(path)}
              type="button"
              role="tab"
              className="project-strip-tab"
              aria-selected={isCurrent}
              aria-label={working ? `${look.label}, working` : look.label}
              data-rail-tip={look.label}
              data-rail-tip-detail={stepShortcuts() || undefined}
              data-rail-tip-side="top"
              data-project-strip-tab={path}
              aria-haspopup="menu"
              aria-expanded={menu?.path === path || undefined}
              onClick={() => !isCurrent && onSelect(path)}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({ path, at: { x: e.clientX, y: e.clientY } });
              }}
              onKeyDown={(e) => {
                if (e.key !== "ContextMenu" && !(e.shiftKey && e.key === "F10")) return;
                e.preventDefault();
                const box = e.currentTarget.getBoundingClientRect();
                setMenu({ path, at: { x: box.left, y: box.bottom } });
              }}
            >
              <ProjectIcon decor={look} active={working} />
              {working && !isCurrent && <span className="project-strip-dot" aria-hidden />}
            </button>
          );
        })}
      </div>
      <button type="button" className="project-strip-step" aria-label="More projects" title="More projects" disabled={first + STRIP_VISIBLE >= paths.length} onClick={() => move(1)}>
        <ChevronRight size={12} />
      </button>
      {menu && (
        <ProjectMenu
          path={menu.path}
          at={menu.at}
          decor={lists.decor}
          groups={lists.groups}
          groupId={lists.assignments[pathKey(menu.path)] ?? null}
          inset
          onClose={() => setMenu(null)}
          {...actions}
        />
      )}
    </div>
  );
}
