// The project rail: a resizable column of pinned projects, project groups
// and the other projects, and its compact 48 px form. Rows select their
// project through the caller; decor, pins, groups and order are kept in the
// project stores.

import { useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import "../projects.css";
import { useListReorder } from "../../lib/drag";
import { useRailBottomSection, useRailProjectStatus, useRailTopSection } from "../railSections";
import { ChevronDown, ChevronRight, FolderPlus, MoreHorizontal, PanelLeft, Pin, PinOff, Plus, Settings } from "../../lib/icons";
import { primaryModText } from "../../lib/platform";
import { pathKey, projectName, tildePath } from "../../lib/paths";
import { Popover } from "../../lib/popover";
import { prefs } from "../../lib/preferences";
import { groupColorStyle, groupColorStylePref, projectDecor } from "../decor";
import { createProjectGroup, groupColor, reorderProjectGroups, updateProjectGroup, type ProjectGroup } from "../groups";
import { mergeSubOrder, railOrder, setRailOrder, togglePinnedProject, type ProjectEntry } from "../memory";
import { useProjectLists, type ProjectLists } from "../useProjectLists";
import { Mascot, ProjectIcon } from "./ProjectIcon";
import { MenuItem, ProjectGroupMenu, ProjectMenu, type MenuPlace, type ProjectMenuActions } from "./ProjectMenu";
import { ProjectSwitcher } from "./ProjectPicker";

export const RAIL_MIN_WIDTH = 180;
export const RAIL_DEFAULT_WIDTH = 200;

/** The rail's widest: 360 px or 35 % of the window, whichever is less. */
export const railMaxWidth = (windowWidth: number): number => Math.max(RAIL_MIN_WIDTH, Math.min(360, Math.floor(windowWidth * 0.35)));
export const clampRailWidth = (width: number, windowWidth: number): number => Math.round(Math.min(railMaxWidth(windowWidth), Math.max(RAIL_MIN_WIDTH, width)));

export interface ProjectRailProps extends ProjectMenuActions {
  /** The provider list drawn after the projects (the cloud sessions rail). */
  providerList?: ReactNode;
  /** The window's project folder. */
  current: string;
  /** Project keys with a working session. */
  busy: ReadonlySet<string>;
  onSelect(path: string): void;
  onOpenFolder(): void;
  onNewChat?(path: string): void;
  onToggle(): void;
  /** The bottom block's "Settings" entry. */
  onSettings?(): void;
  /** The views list drawn under the title row. */
  views?: ReactNode;
}

type Menu = { kind: "project"; path: string; at: MenuPlace } | { kind: "group"; group: ProjectGroup; at: MenuPlace } | { kind: "open"; at: MenuPlace } | null;

const placeBelow = (el: Element): MenuPlace => {
  const r = el.getBoundingClientRect();
  return { x: r.left, y: r.bottom };
};

function ProjectRow({
  entry,
  lists,
  current,
  busy,
  reorder,
  onSelect,
  onMenu,
  onNewChat,
}: {
  entry: ProjectEntry;
  lists: ProjectLists;
  current: boolean;
  busy: boolean;
  reorder: ReturnType<typeof useListReorder>;
  onSelect(path: string): void;
  onMenu(path: string, at: MenuPlace): void;
  onNewChat?(path: string): void;
}) {
  const look = projectDecor(entry.path, projectName(entry.path), lists.decor);
  const pinned = lists.pinned.some((p) => pathKey(p.path) === pathKey(entry.path));
  const tip = [look.label, tildePath(entry.path), busy ? "Working" : ""].filter(Boolean).join("\n");
  const Status = useRailProjectStatus();
  return (
    <div
      ref={(el) => reorder.setItemRef(entry.path, el)}
      className="project-row"
      role="button"
      tabIndex={0}
      data-project-row={entry.path}
      data-selected={current || undefined}
      data-dragging={reorder.draggingId === entry.path || undefined}
      aria-current={current ? "true" : undefined}
      aria-label={[look.label, busy ? "working" : ""].filter(Boolean).join(", ")}
      title={tip}
      onPointerDown={(e) => {
        if ((e.target as HTMLElement).closest("button")) return;
        reorder.onItemPointerDown(entry.path, e);
      }}
      onClick={(e) => {
        if (reorder.consumeClick() || (e.target as HTMLElement).closest("button")) return;
        onSelect(entry.path);
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onSelect(entry.path);
        } else if (e.key === "ContextMenu" || (e.shiftKey && e.key === "F10")) {
          e.preventDefault();
          onMenu(entry.path, placeBelow(e.currentTarget));
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(entry.path, { x: e.clientX, y: e.clientY });
      }}
    >
      <span className="project-row-icon">
        <span className="project-row-mark">
          <ProjectIcon decor={look} active={busy} />
        </span>
        <button
          type="button"
          className="project-row-pin"
          aria-label={pinned ? "Unpin project" : "Pin project"}
          title={pinned ? "Unpin project" : "Pin project"}
          onClick={() => togglePinnedProject(entry.path)}
        >
          {pinned ? <PinOff size={13} /> : <Pin size={13} />}
        </button>
      </span>
      <span className={busy ? "project-row-label shimmer-text" : "project-row-label"}>{look.label}</span>
      {Status && <Status path={entry.path} />}
      <span className="project-row-actions">
        {onNewChat && (
          <button type="button" className="project-row-button" aria-label={`New chat in ${look.label}`} title="New chat" onClick={() => onNewChat(entry.path)}>
            <Plus size={13} />
          </button>
        )}
        <button type="button" className="project-row-button" aria-label="Project options" title="Project options" onClick={(e) => onMenu(entry.path, placeBelow(e.currentTarget))}>
          <MoreHorizontal size={13} />
        </button>
      </span>
    </div>
  );
}

/** A reorderable list of project rows whose new order goes back into the rail order. */
function RowList({ entries, fullOrder, ...row }: {
  entries: ProjectEntry[];
  fullOrder: string[];
  lists: ProjectLists;
  currentKey: string;
  busy: ReadonlySet<string>;
  onSelect(path: string): void;
  onMenu(path: string, at: MenuPlace): void;
  onNewChat?(path: string): void;
}) {
  const ids = entries.map((e) => e.path);
  const reorder = useListReorder(ids, (next) => {
    setRailOrder(mergeSubOrder(fullOrder, next));
  });
  return (
    <div className="project-rail-rows">
      {entries.map((e) => (
        <ProjectRow
          key={e.path}
          entry={e}
          lists={row.lists}
          current={pathKey(e.path) === row.currentKey}
          busy={row.busy.has(pathKey(e.path))}
          reorder={reorder}
          onSelect={row.onSelect}
          onMenu={row.onMenu}
          onNewChat={row.onNewChat}
        />
      ))}
    </div>
  );
}

function GroupBlock({ group, entries, children, onMenu, reorder }: { group: ProjectGroup; entries: ProjectEntry[]; children: ReactNode; onMenu(at: MenuPlace): void; reorder: ReturnType<typeof useListReorder> }) {
  const color = groupColor(group);
  const count = `${entries.length} ${entries.length === 1 ? "project" : "projects"}`;
  const style = groupColorStyle(groupColorStylePref.load(), color) as CSSProperties;
  return (
    <div ref={(el) => reorder.setItemRef(group.id, el)} className="project-group" style={style} data-project-group={group.id} aria-label={`${group.name}, ${count}`}>
      <div
        className="project-group-header"
        role="button"
        tabIndex={0}
        title={`${group.name} · ${count}`}
        aria-expanded={!group.collapsed}
        onPointerDown={(e) => {
          if ((e.target as HTMLElement).closest("button")) return;
          reorder.onItemPointerDown(group.id, e);
        }}
        onClick={(e) => {
          if (reorder.consumeClick() || (e.target as HTMLElement).closest("button")) return;
          updateProjectGroup(group.id, (g) => ({ ...g, collapsed: !g.collapsed }));
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") {
            e.preventDefault();
            updateProjectGroup(group.id, (g) => ({ ...g, collapsed: !g.collapsed }));
          }
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          onMenu({ x: e.clientX, y: e.clientY });
        }}
      >
        <span className="project-group-mark">
          {group.collapsed ? <Mascot name={group.mascot ?? "invader"} color={color} size={14} /> : <ChevronDown size={13} />}
        </span>
        <span className="project-group-name">{group.name}</span>
        <button type="button" className="project-row-button" aria-label={`${group.name} group options`} title="Group options" onClick={(e) => onMenu(placeBelow(e.currentTarget))}>
          <MoreHorizontal size={13} />
        </button>
      </div>
      {!group.collapsed && children}
    </div>
  );
}

export function ProjectRail(props: ProjectRailProps) {
  const { current, busy, onSelect, onOpenFolder, onToggle } = props;
  const lists = useProjectLists(current);
  const [menu, setMenu] = useState<Menu>(null);
  const [width, setWidth] = useState(() => prefs.projectRailWidth.load());
  const openButton = useRef<HTMLButtonElement | null>(null);
  const currentKey = pathKey(current);
  const fullOrder = [...lists.pinned, ...lists.groups.flatMap((g) => lists.grouped.get(g.id) ?? []), ...lists.others].map((e) => e.path);
  const knownOrder = [...new Set([...fullOrder, ...railOrder()])];
  const groupReorder = useListReorder(
    lists.groups.map((g) => g.id),
    (ids) => reorderProjectGroups(ids),
  );
  const openMenu = (path: string, at: MenuPlace) => setMenu({ kind: "project", path, at });
  const rowProps = { lists, currentKey, busy, onSelect, onMenu: openMenu, onNewChat: props.onNewChat, fullOrder: knownOrder };

  const startResize = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = width;
    const target = e.currentTarget;
    target.setPointerCapture(e.pointerId);
    let latest = startWidth;
    const move = (ev: PointerEvent) => {
      latest = clampRailWidth(startWidth + ev.clientX - startX, window.innerWidth);
      setWidth(latest);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      prefs.projectRailWidth.save(latest);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const empty = lists.all.length === 0 && lists.groups.length === 0;
  const TopSection = useRailTopSection();
  const BottomSection = useRailBottomSection();
  return (
    <nav className="project-rail" aria-label="Projects" data-project-rail style={{ width: clampRailWidth(width, typeof window === "undefined" ? 1280 : window.innerWidth) }}>
      <div className="project-rail-title">
        <span className="project-rail-title-text">Projects</span>
        <button type="button" className="title-bar-button" aria-label="Toggle Projects" title="Toggle Projects" onClick={onToggle}>
          <PanelLeft size={14} />
        </button>
      </div>
      {props.views}
      <div className="project-rail-scroll" onScroll={() => menu?.kind === "project" && setMenu(null)}>
        {TopSection && <TopSection current={current} />}
        {lists.pinned.length > 0 && (
          <section className="project-rail-section" aria-label="Pinned">
            <div className="project-rail-heading">Pinned</div>
            <RowList entries={lists.pinned} {...rowProps} />
          </section>
        )}
        {lists.groups.length > 0 && (
          <section className="project-rail-section" aria-label="Groups">
            <div className="project-rail-heading">
              <span>Groups</span>
              <button
                type="button"
                className="project-row-button"
                aria-label="New project group"
                title="New project group"
                onClick={(e) => {
                  const group = createProjectGroup();
                  if (group) setMenu({ kind: "group", group, at: placeBelow(e.currentTarget) });
                }}
              >
                <FolderPlus size={13} />
              </button>
            </div>
            {lists.groups.map((g) => (
              <GroupBlock key={g.id} group={g} entries={lists.grouped.get(g.id) ?? []} reorder={groupReorder} onMenu={(at) => setMenu({ kind: "group", group: g, at })}>
                <RowList entries={lists.grouped.get(g.id) ?? []} {...rowProps} />
              </GroupBlock>
            ))}
          </section>
        )}
        <section className="project-rail-section" aria-label="Projects">
          <div className="project-rail-heading">
            <span>Projects</span>
            <button ref={openButton} type="button" className="project-row-button" aria-label="Open project" title="Open project" onClick={() => setMenu({ kind: "open", at: placeBelow(openButton.current!) })}>
              <Plus size={13} />
            </button>
          </div>
          {empty && <div className="project-rail-empty">No projects yet</div>}
          <RowList entries={lists.others} {...rowProps} />
        </section>
        {props.providerList}
      </div>
      {props.onSettings && (
        <div className="project-rail-bottom">
          {BottomSection && <BottomSection />}
          <button type="button" className="project-rail-settings" onClick={props.onSettings} title={`Settings (${primaryModText},)`}>
            <Settings size={14} aria-hidden />
            <span>Settings</span>
            <span className="project-rail-settings-keys">{primaryModText},</span>
          </button>
        </div>
      )}
      <div className="project-rail-resize" role="separator" aria-orientation="vertical" aria-label="Resize project sidebar" onPointerDown={startResize} onDoubleClick={() => {
        setWidth(RAIL_DEFAULT_WIDTH);
        prefs.projectRailWidth.save(RAIL_DEFAULT_WIDTH);
      }} />
      {menu?.kind === "open" && (
        <Popover anchor={menu.at} side="bottom" align="start" width={220} onDismiss={() => setMenu(null)} role="menu" aria-label="Open project" className="project-menu">
          <MenuItem
            icon={<FolderPlus size={14} />}
            label="Open folder…"
            onClick={() => {
              setMenu(null);
              onOpenFolder();
            }}
          />
          <MenuItem
            icon={<ChevronRight size={14} />}
            label="Open folder on a machine…"
            onClick={() => {
              setMenu(null);
              window.dispatchEvent(new CustomEvent("orvex:open-remote-project"));
            }}
          />
        </Popover>
      )}
      {menu?.kind === "project" && (
        <ProjectMenu
          path={menu.path}
          at={menu.at}
          decor={lists.decor}
          groups={lists.groups}
          groupId={lists.assignments[pathKey(menu.path)] ?? null}
          onClose={() => setMenu(null)}
          onOpenGroupMenu={(group, at) => setMenu({ kind: "group", group, at })}
          onReveal={props.onReveal}
          onArchive={props.onArchive}
          onDelete={props.onDelete}
          onOpenNotificationSettings={props.onOpenNotificationSettings}
        />
      )}
      {menu?.kind === "group" && <ProjectGroupMenu group={menu.group} at={menu.at} onClose={() => setMenu(null)} />}
    </nav>
  );
}

/** The 48 px rail shown while the full rail is closed. */
export function CompactProjectRail({
  current,
  onSelect,
  onOpenFolder,
  onExpand,
  onSettings,
  views,
}: {
  current: string;
  onSelect(path: string): void;
  onOpenFolder(): void;
  onExpand(): void;
  onSettings?(): void;
  /** The views list under the project switcher. */
  views?: ReactNode;
}) {
  const lists = useProjectLists(current);
  return (
    <nav className="compact-project-rail" aria-label="Project shortcuts" data-project-shortcuts>
      <button type="button" className="title-bar-button" aria-label="Expand projects" title="Expand projects" data-rail-tip="Expand projects" onClick={onExpand}>
        <PanelLeft size={14} />
      </button>
      <ProjectSwitcher compact projects={lists.all} current={current} decor={lists.decor} onChoose={onSelect} onNewProject={onOpenFolder} />
      {views}
      {onSettings && (
        <button
          type="button"
          className="title-bar-button compact-project-rail-settings"
          aria-label="Settings"
          title={`Settings (${primaryModText},)`}
          data-rail-tip="Settings"
          data-rail-tip-detail={`${primaryModText},`}
          onClick={onSettings}
        >
          <Settings size={14} />
        </button>
      )}
    </nav>
  );
}
