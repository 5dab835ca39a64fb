// The Task Manager: the toolbar (new task, search, filters, the day strip
// with Focus, archive, grouping, layout), the list, table or board of the
// shown tasks, the context menu per task, and the panel with the editor.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { ContextMenu, type MenuEntry } from "../../files";
import { Archive, ArrowLeft, CheckCircle, ChevronDown, ChevronLeft, ChevronRight, ExternalLink, LoaderCircle, PanelLeft, Plus, Search, Target, X } from "../../lib/icons";
import { SPARKLE_BURST_MS, SparkleBurst } from "../../lib/motion";
import { normalizeNoteTags } from "../../notes";
import { isProjectFolder, pathKey, projectName } from "../../lib/paths";
import {
  cachedTasks,
  countsForDay,
  createTask,
  dayGroups,
  dayLabel,
  dayOfMonth,
  deleteTask,
  filterTasks,
  GROUPING_LABELS,
  GROUPINGS_OF,
  isInFocusOn,
  listTasks,
  onTasksChanged,
  projectKeyOf,
  searchMenuEntries,
  stripDays,
  addDays,
  TASK_STATUSES,
  TASK_STATUS_LABELS,
  taskActionError,
  taskGroups,
  taskMarkdown,
  unfinishedFromEarlier,
  updateTask,
  weekdayShort,
  type TableState,
  type TaskFilter,
  type TaskGrouping,
  type TaskPatch,
  type TaskRecord,
  type TasksLayout,
  type TaskStatus,
} from "../../tasks";
import { PANEL_MAX, PANEL_MIN, taskPrefs } from "../prefs";
import { boardColumns, TaskBoardView, TaskListView, TaskTableView, type BoardDrop, type LayoutCommon } from "./TaskLayouts";
import { TaskEditor } from "./TaskEditor";
import { MenuSearch, statusMenuItems, useToday } from "./TaskPieces";
import "../taskViews.css";
import { useEscapeLayer } from "../../lib/popover/escapeLayer";
import { prefersReducedMotion } from "../../lib/appearance";
import { ZenSplit } from "../../zen";

export interface TasksViewProps {
  besideRail?: boolean;
  compactRail?: boolean;
  cwd: string;
  recents: readonly string[];
  onClose(): void;
  onToggleSidebar?(): void;
  onOpenSource?(sessionId: string, blockId?: string): Promise<void>;
  onOpenBeside?(task: TaskRecord): void;
  onWorkOn?(task: TaskRecord): void;
  slim?: boolean;
  active?: boolean;
  windowControls?: ReactNode;
}

interface Filters {
  query: string;
  statuses: TaskStatus[];
  projects: (string | null)[];
  tags: string[];
  tagMatch: "all" | "any";
}
const NO_FILTERS: Filters = { query: "", statuses: [], projects: [], tags: [], tagMatch: "all" };
const filterSet = (f: Filters) => !!(f.query.trim() || f.statuses.length || f.projects.length || f.tags.length);
const asTaskFilter = (f: Filters): TaskFilter => ({ query: f.query, statuses: f.statuses, ...(f.projects.length ? { projectCwds: f.projects } : {}), tags: f.tags, tagMatch: f.tagMatch });

interface Overlay {
  seq: number;
  patch: Partial<Pick<TaskRecord, "status" | "projectCwd" | "sortOrder">>;
}

let moveSeq = 0;

export function TasksView(p: TasksViewProps) {
  const slim = p.slim ?? false;
  const active = p.active ?? true;
  const today = useToday();
  const [tasks, setTasks] = useState<TaskRecord[]>(() => cachedTasks() ?? []);
  const [loading, setLoading] = useState(() => cachedTasks() === null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [moveError, setMoveError] = useState<string | null>(null);
  const [filters, setFilters] = useState<Filters>(NO_FILTERS);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [createdId, setCreatedId] = useState<string | null>(null);
  const [layout, setLayoutState] = useState<TasksLayout>(() => (slim ? "list" : taskPrefs.view()));
  const [table, setTableState] = useState<TableState>(() => taskPrefs.table());
  const [boardOrder, setBoardOrderState] = useState<string[]>(() => taskPrefs.boardOrder());
  const [grouping, setGroupingState] = useState(() => taskPrefs.grouping());
  const [day, setDay] = useState<string | null>(() => (taskPrefs.focusToday() ? today : null));
  const [showArchived, setShowArchivedState] = useState(() => !slim && taskPrefs.showArchived());
  const [panelWidth, setPanelWidth] = useState(() => taskPrefs.panelWidth());
  const [menu, setMenu] = useState<{ task: TaskRecord; x: number; y: number } | null>(null);
  const [burst, setBurst] = useState<{ rect: DOMRect; key: number } | null>(null);
  const [anchor, setAnchor] = useState(today);
  const [overlays, setOverlays] = useState<ReadonlyMap<string, Overlay>>(new Map());
  const creating = useRef(false);
  const [creatingShown, setCreatingShown] = useState(false);
  const latestLoad = useRef(0);

  const load = useCallback(async () => {
    const mine = ++latestLoad.current;
    try {
      const list = await listTasks();
      if (mine !== latestLoad.current) return;
      setTasks(list);
      setLoadError(null);
      setSelectedId((id) => (id && list.some((t) => t.id === id) ? id : null));
    } catch (e) {
      if (mine === latestLoad.current) setLoadError(e instanceof Error ? e.message : String(e));
    } finally {
      if (mine === latestLoad.current) setLoading(false);
    }
  }, []);
  useEffect(() => {
    void load();
    return onTasksChanged(() => void load());
  }, [load]);

  const setLayout = (v: TasksLayout) => {
    setLayoutState(v);
    taskPrefs.setView(v);
  };
  const setTable = (s: TableState) => {
    setTableState(s);
    taskPrefs.setTable(s);
  };
  const setBoardOrder = (order: string[]) => {
    setBoardOrderState(order);
    taskPrefs.setBoardOrder(order);
  };
  const setGrouping = (g: TaskGrouping) => {
    const next = { ...grouping, [layout]: g };
    setGroupingState(next);
    taskPrefs.setGrouping(next);
  };
  const setShowArchived = (on: boolean) => {
    setShowArchivedState(on);
    taskPrefs.setShowArchived(on);
  };
  const chooseDay = (next: string | null) => {
    setDay(next);
    if (next === today) taskPrefs.setFocusToday(true);
    else if (next === null) taskPrefs.setFocusToday(false);
  };

  const playBurst = (el: Element | null | undefined) => {
    if (!el) return;
    const key = Date.now();
    setBurst({ rect: el.getBoundingClientRect(), key });
    setTimeout(() => setBurst((b) => (b?.key === key ? null : b)), SPARKLE_BURST_MS);
  };

  const withOverlays = useMemo(() => (overlays.size ? tasks.map((t) => (overlays.has(t.id) ? { ...t, ...overlays.get(t.id)!.patch } : t)) : tasks), [tasks, overlays]);
  const archivedFilter = showArchived ? ("all" as const) : false;
  const shown = useMemo(() => filterTasks(withOverlays, { ...asTaskFilter(filters), archived: archivedFilter, ...(day ? { day } : {}) }), [withOverlays, filters, archivedFilter, day]);
  const projectsKnown = useMemo(() => {
    const out = new Map<string, string>();
    for (const f of [p.cwd, ...p.recents, ...tasks.map((t) => t.projectCwd ?? "")]) if (f && isProjectFolder(f) && !out.has(pathKey(f))) out.set(pathKey(f), f);
    return [...out.values()];
  }, [p.cwd, p.recents, tasks]);

  const anyFilter = filterSet(filters);
  const focusCount = useMemo(() => tasks.filter((t) => (showArchived || t.archivedAt === undefined) && isInFocusOn(t, today)).length, [tasks, today, showArchived]);
  const totalCount = useMemo(() => tasks.filter((t) => showArchived || t.archivedAt === undefined).length, [tasks, showArchived]);
  const carry = useMemo(() => (day === today ? unfinishedFromEarlier(tasks, today) : []), [tasks, day, today]);
  const selected = tasks.find((t) => t.id === selectedId) ?? null;

  // ---- actions ------------------------------------------------------------------------
  const patchTask = async (task: TaskRecord, patch: TaskPatch, verb: string) => {
    setActionError(null);
    try {
      await updateTask(task.id, patch.focusDate !== undefined && !patch.today ? { ...patch, today } : patch);
    } catch (e) {
      setActionError(taskActionError(verb, task.title, e));
    }
  };
  const changeStatus = async (task: TaskRecord, status: TaskStatus, target: Element | null) => {
    setActionError(null);
    try {
      await updateTask(task.id, { status });
      if (status === "completed" && task.status !== "completed") playBurst(target);
    } catch (e) {
      setActionError(taskActionError("move", task.title, e));
    }
  };
  const removeTask = async (id: string) => {
    const task = tasks.find((t) => t.id === id);
    setActionError(null);
    try {
      await deleteTask(id);
      if (selectedId === id) setSelectedId(null);
      await load();
    } catch (e) {
      const text = taskActionError("delete", task?.title ?? "", e);
      setActionError(text);
      throw new Error(text);
    }
  };
  const copyTask = async (task: TaskRecord) => {
    setActionError(null);
    try {
      await navigator.clipboard.writeText(taskMarkdown(task.title, task.body));
    } catch (e) {
      setActionError(e instanceof Error ? e.message : String(e));
    }
  };
  const create = async (projectCwd: string | null) => {
    if (creating.current) return;
    creating.current = true;
    setCreatingShown(true);
    setActionError(null);
    try {
      const task = await createTask({ projectCwd: projectCwd && isProjectFolder(projectCwd) ? projectCwd : null, status: "todo" });
      setFilters(NO_FILTERS);
      if (day && !isInFocusOn(task, day)) chooseDay(null);
      setTasks((list) => [task, ...list.filter((t) => t.id !== task.id)]);
      setCreatedId(task.id);
      setSelectedId(task.id);
      void load();
    } catch (e) {
      setActionError(e instanceof Error ? e.message : String(e));
    } finally {
      creating.current = false;
      setCreatingShown(false);
    }
  };

  /** A board drop: shown at once, saved, the newest move of a task winning. */
  const applyDrop = (drop: BoardDrop, target: Element | null) => {
    setMoveError(null);
    const changed = drop.column.key !== drop.fromColumn;
    const saves: { task: TaskRecord; patch: TaskPatch }[] = [];
    const movedOrder = drop.updates.find((u) => u.id === drop.task.id)?.sortOrder;
    const movedPatch: TaskPatch = {};
    if (changed) {
      if (drop.column.status) movedPatch.status = drop.column.status;
      else movedPatch.projectCwd = drop.column.projectCwd ?? null;
    }
    if (movedOrder !== undefined) movedPatch.sortOrder = movedOrder;
    if (Object.keys(movedPatch).length) saves.push({ task: drop.task, patch: movedPatch });
    for (const u of drop.updates) {
      if (u.id === drop.task.id) continue;
      const t = tasks.find((x) => x.id === u.id);
      if (t) saves.push({ task: t, patch: { sortOrder: u.sortOrder } });
    }
    const seqs = new Map<string, number>();
    setOverlays((m) => {
      const next = new Map(m);
      for (const s of saves) {
        const seq = ++moveSeq;
        seqs.set(s.task.id, seq);
        const patch: Overlay["patch"] = {};
        if (s.patch.status) patch.status = s.patch.status;
        if (s.patch.projectCwd !== undefined) patch.projectCwd = s.patch.projectCwd ?? undefined;
        if (typeof s.patch.sortOrder === "number") patch.sortOrder = s.patch.sortOrder;
        next.set(s.task.id, { seq, patch: { ...next.get(s.task.id)?.patch, ...patch } });
      }
      return next;
    });
    if (changed && drop.column.status === "completed" && drop.task.status !== "completed") playBurst(target);
    for (const s of saves) {
      const settle = (stored?: TaskRecord) => {
        setOverlays((m) => {
          if (m.get(s.task.id)?.seq !== seqs.get(s.task.id)) return m;
          const next = new Map(m);
          next.delete(s.task.id);
          return next;
        });
        if (stored) setTasks((list) => list.map((t) => (t.id === stored.id ? stored : t)));
      };
      updateTask(s.task.id, s.patch).then(settle, (e: unknown) => {
        settle();
        setMoveError(taskActionError("move", s.task.title, e));
      });
    }
  };

  // ---- keys ---------------------------------------------------------------------------
  const root = useRef<HTMLDivElement>(null);
  useEscapeLayer(
    root,
    () => {
      if (menu) return;
      if (selectedId) {
        const id = selectedId;
        setSelectedId(null);
        requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-task-id="${CSS.escape(id)}"], [data-task-card="${CSS.escape(id)}"], [data-table-task="${CSS.escape(id)}"]`)?.focus());
      } else p.onClose();
    },
    { enabled: active },
  );

  // ---- content ------------------------------------------------------------------------
  const viewGrouping = slim ? "status" : grouping[layout];
  const common: LayoutCommon = {
    today,
    day,
    grouping: viewGrouping,
    selectedId,
    onSelect: (t) => setSelectedId(t.id),
    onMenu: (task, x, y) => setMenu({ task, x, y }),
    onTag: (tag) => setFilters((f) => ({ ...f, tags: normalizeNoteTags([...f.tags, tag]) })),
    onStatus: (t, s, target) => void changeStatus(t, s, target),
  };
  const resetAll = () => {
    setFilters(NO_FILTERS);
    chooseDay(null);
  };

  let content: ReactNode;
  if (loading && !tasks.length) content = <div className="tasks-message" aria-label="Loading tasks"><LoaderCircle size={16} className="spin" aria-hidden /></div>;
  else if (loadError && !tasks.length)
    content = (
      <div className="tasks-message" role="alert">
        Could not load tasks: {loadError}{" "}
        <button type="button" onClick={() => void load()}>
          Retry
        </button>
      </div>
    );
  else if (!tasks.length) content = <div className="tasks-message">No tasks yet. Capture a selection from a transcript, or create one here.</div>;
  else if (!shown.length && layout !== "board") {
    const text = day && day < today ? `Nothing recorded for ${dayLabel(day)}.` : day && day > today ? `Nothing planned for ${dayLabel(day)}.` : day === today && !anyFilter ? "Nothing in focus today. Pin a task with Focus today, or create one." : "No tasks match these filters";
    content = (
      <div className="tasks-message">
        {text}{" "}
        <button type="button" onClick={resetAll}>
          Reset filters
        </button>
      </div>
    );
  } else if (layout === "table" && !slim) content = <TaskTableView tasks={shown} c={common} state={table} onState={setTable} />;
  else if (layout === "board" && !slim)
    content = <TaskBoardView columns={boardColumns(shown, grouping.board, filters.statuses, boardOrder)} c={common} onDrop={applyDrop} onColumnOrder={(keys) => setBoardOrder([...keys, ...boardOrder.filter((k) => !keys.includes(k))])} />;
  else content = <TaskListView groups={day ? dayGroups(shown, day) : taskGroups(shown, viewGrouping)} c={common} />;

  const resultLabel = `${shown.length} of ${tasks.length} tasks${anyFilter || day ? " (filtered)" : ""}`;

  // The full form's panel slides out with the last task, inert meanwhile; the slim one closes at once.
  const leaving = useLeavingValue(slim ? null : selected);
  const panelTask = selected ?? leaving;
  const panel = panelTask ? (
    <TaskPanel
      slim={slim}
      leaving={!selected}
      width={panelWidth}
      onWidth={(w, done) => {
        setPanelWidth(w);
        if (done) taskPrefs.setPanelWidth(w);
      }}
      onClose={() => setSelectedId(null)}
      onOpenBeside={p.onOpenBeside && (() => p.onOpenBeside!(panelTask))}
    >
      <TaskEditor
        key={panelTask.id}
        task={panelTask}
        variant="compact"
        recents={p.recents}
        cwd={p.cwd}
        onDelete={removeTask}
        onOpenSource={p.onOpenSource}
        onCreateAnother={create}
        autoFocusTitle={createdId === panelTask.id}
      />
    </TaskPanel>
  ) : null;

  return (
    <div ref={root} className="tasks-view" data-tasks-view data-slim={slim || undefined} data-layout={layout}>
      {!slim && (
        <header className="tasks-header" data-drag-region>
          <button type="button" className="tasks-back" onClick={p.onClose}>
            <ArrowLeft size={14} aria-hidden /> Back to workspace
          </button>
          {p.onToggleSidebar && (
            <button type="button" className="tasks-icon" aria-label="Toggle sidebar" onClick={p.onToggleSidebar}>
              <PanelLeft size={14} aria-hidden />
            </button>
          )}
          <CheckCircle size={16} aria-hidden />
          <h1>Task Manager</h1>
          {!(loading && !tasks.length) && (
            <span className="tasks-count" aria-label={resultLabel} data-filtered={anyFilter || !!day || undefined}>
              {anyFilter || day ? `${shown.length} / ${tasks.length}` : tasks.length} tasks
            </span>
          )}
          <span className="tasks-spacer" />
          {p.windowControls}
        </header>
      )}
      <TaskToolbar
        slim={slim}
        filters={filters}
        onFilters={setFilters}
        tasks={withOverlays}
        archived={archivedFilter}
        day={day}
        today={today}
        anchor={anchor}
        onAnchor={setAnchor}
        onDay={chooseDay}
        focusCount={focusCount}
        totalCount={totalCount}
        onBurst={playBurst}
        showArchived={showArchived}
        onShowArchived={setShowArchived}
        layout={layout}
        onLayout={setLayout}
        grouping={grouping[layout]}
        onGrouping={setGrouping}
        projects={projectsKnown}
        cwd={p.cwd}
        creating={creatingShown}
        onCreate={(f) => void create(f)}
      />
      {carry.length > 0 && (
        <div className="tasks-carry" role="status">
          <span>
            {carry.length} unfinished from earlier focus
          </span>
          <button type="button" onClick={() => carry.forEach((t) => void patchTask(t, { focusDate: today, today }, "carry over"))}>
            Carry over
          </button>
        </div>
      )}
      {loadError && tasks.length > 0 && (
        <div className="tasks-error" role="alert">
          Could not refresh tasks: {loadError}{" "}
          <button type="button" onClick={() => void load()}>
            Retry
          </button>
        </div>
      )}
      {actionError && (
        <div className="tasks-error" role="alert">
          {actionError}
        </div>
      )}
      {moveError && (
        <div className="tasks-error" role="alert">
          {moveError}{" "}
          <button type="button" onClick={() => setMoveError(null)}>
            Dismiss
          </button>
        </div>
      )}
      <div className="tasks-body">
        {slim ? <ZenSplit name="tool" vertical label="Resize task panel" first={<div className="tasks-content">{content}</div>} second={panel} /> : (
          <>
            <div className="tasks-content">{content}</div>
            {panel}
          </>
        )}
      </div>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          ariaLabel={`Actions for ${menu.task.title}`}
          items={taskMenuItems(menu.task, today, !!p.onWorkOn)}
          onPick={(id) => {
            const task = menu.task;
            setMenu(null);
            if (id === "work") p.onWorkOn?.(task);
            else if (id.startsWith("focus:")) void patchTask(task, { focusDate: id.slice(6), today }, "focus");
            else if (id === "unfocus") void patchTask(task, { focusDate: null, today }, "unfocus");
            else if (id.startsWith("status:")) void changeStatus(task, id.slice(7) as TaskStatus, document.querySelector(`[data-task-id="${task.id}"], [data-task-card="${task.id}"], [data-table-task="${task.id}"]`));
            else if (id === "copy") void copyTask(task);
            else if (id === "archive") void patchTask(task, { archived: true }, "archive");
            else if (id === "unarchive") void patchTask(task, { archived: false }, "unarchive");
            else if (id === "delete") void removeTask(task.id).catch(() => undefined);
          }}
          onClose={() => setMenu(null)}
        />
      )}
      {burst && <SparkleBurst key={burst.key} rect={burst.rect} />}
    </div>
  );
}

/** The context menu of a task. */
export function taskMenuItems(task: TaskRecord, today: string, canWork: boolean): MenuEntry[] {
  const days = [0, 1, 2, 3].map((n) => addDays(today, n));
  const focus: MenuEntry[] = days.map((d, i) => ({
    kind: "item",
    id: `focus:${d}`,
    label: i === 0 ? "Today" : `${i === 1 ? "Tomorrow · " : ""}${weekdayShort(d)} ${dayOfMonth(d)}`,
    checked: task.focusDate === d,
  }));
  return [
    ...(canWork ? [{ kind: "item", id: "work", label: "Start Work" } as const] : []),
    { kind: "item", id: "focus", label: "Focus on", submenu: [...focus, ...(task.focusDate ? [{ kind: "item", id: "unfocus", label: "Remove from focus" } as const] : [])] as never },
    { kind: "item", id: "status", label: "Status", submenu: statusMenuItems(task.status) },
    { kind: "item", id: "copy", label: "Copy" },
    { kind: "sep" },
    task.archivedAt !== undefined ? { kind: "item", id: "unarchive", label: "Unarchive" } : { kind: "item", id: "archive", label: "Archive" },
    { kind: "item", id: "delete", label: "Delete task", danger: true },
  ];
}

// ---- toolbar --------------------------------------------------------------------------

interface ToolbarProps {
  slim: boolean;
  filters: Filters;
  onFilters(f: Filters): void;
  tasks: readonly TaskRecord[];
  archived: boolean | "all";
  day: string | null;
  today: string;
  anchor: string;
  onAnchor(day: string): void;
  onDay(day: string | null): void;
  focusCount: number;
  totalCount: number;
  onBurst(el: Element | null): void;
  showArchived: boolean;
  onShowArchived(on: boolean): void;
  layout: TasksLayout;
  onLayout(v: TasksLayout): void;
  grouping: TaskGrouping;
  onGrouping(g: TaskGrouping): void;
  projects: readonly string[];
  cwd: string;
  creating: boolean;
  onCreate(folder: string | null): void;
}

const SEARCHES: Partial<Record<string, { label: string; placeholder?: string }>> = {
  project: { label: "Search projects…" },
  new: { label: "Search projects…" },
  tag: { label: "Search tags…", placeholder: "Add tag filter…" },
};

function TaskToolbar(t: ToolbarProps) {
  const [searchOpen, setSearchOpen] = useState(false);
  const [menu, setMenu] = useState<{ kind: "status" | "project" | "tag" | "group" | "new" | "filter"; anchor: HTMLElement } | null>(null);
  const [menuQuery, setMenuQuery] = useState("");
  const f = t.filters;
  const base = { archived: t.archived, ...(t.day ? { day: t.day } : {}) };
  const statusCounts = useMemo(() => {
    const list = filterTasks(t.tasks, { ...asTaskFilter({ ...f, statuses: [] }), ...base });
    return Object.fromEntries(TASK_STATUSES.map((s) => [s, list.filter((x) => x.status === s).length])) as Record<TaskStatus, number>;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t.tasks, f, t.archived, t.day]);
  const projectCounts = useMemo(() => {
    const list = filterTasks(t.tasks, { ...asTaskFilter({ ...f, projects: [] }), ...base });
    const counts = new Map<string, number>();
    for (const x of list) counts.set(projectKeyOf(x.projectCwd), (counts.get(projectKeyOf(x.projectCwd)) ?? 0) + 1);
    return counts;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t.tasks, f, t.archived, t.day]);
  const tagCounts = useMemo(() => {
    const counts = new Map<string, number>();
    for (const x of filterTasks(t.tasks, { ...asTaskFilter(f), ...base })) for (const tag of normalizeNoteTags(x.tags)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
    return [...counts].sort(([a], [b]) => a.localeCompare(b));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t.tasks, f, t.archived, t.day]);
  const toggle = <T,>(list: readonly T[], v: T) => (list.includes(v) ? list.filter((x) => x !== v) : [...list, v]);
  const hasProject = (folder: string | null) => f.projects.some((p) => (p === null ? folder === null : folder !== null && pathKey(p) === pathKey(folder)));

  const statusItems: MenuEntry[] = [
    { kind: "item", id: "all", label: "All statuses", checked: !f.statuses.length },
    ...TASK_STATUSES.map((s): MenuEntry => ({ kind: "item", id: `s:${s}`, label: TASK_STATUS_LABELS[s], count: statusCounts[s], checked: f.statuses.includes(s) })),
  ];
  const projectItems: MenuEntry[] = [
    { kind: "item", id: "all", label: "All projects", checked: !f.projects.length },
    { kind: "item", id: "personal", label: "Personal", count: projectCounts.get("project:personal") ?? 0, checked: hasProject(null) },
    ...t.projects.map((p): MenuEntry => ({ kind: "item", id: `p:${p}`, label: projectName(p), description: p, count: projectCounts.get(projectKeyOf(p)) ?? 0, checked: hasProject(p) })),
  ];
  const tagItems: MenuEntry[] = tagCounts.length ? tagCounts.map(([tag, n]): MenuEntry => ({ kind: "item", id: `t:${tag}`, label: `#${tag}`, count: n, checked: f.tags.includes(tag) })) : [{ kind: "item", id: "none", label: "No tags yet", disabled: true }];
  const newItems: MenuEntry[] = [
    ...t.projects.map((p): MenuEntry => ({ kind: "item", id: `p:${p}`, label: projectName(p), description: p, checked: isProjectFolder(t.cwd) && pathKey(p) === pathKey(t.cwd) })),
    { kind: "item", id: "personal", label: "Personal", checked: !isProjectFolder(t.cwd) },
  ];
  const pick = (id: string) => {
    const kind = menu?.kind;
    if (kind === "status") t.onFilters({ ...f, statuses: id === "all" ? [] : toggle(f.statuses, id.slice(2) as TaskStatus) });
    else if (kind === "project") t.onFilters({ ...f, projects: id === "all" ? [] : id === "personal" ? toggle(f.projects, null) : hasProject(id.slice(2)) ? f.projects.filter((p) => p === null || pathKey(p) !== pathKey(id.slice(2))) : [...f.projects, id.slice(2)] });
    else if (kind === "tag" && id.startsWith("t:")) t.onFilters({ ...f, tags: normalizeNoteTags(toggle(f.tags, id.slice(2))) });
    else if (kind === "group") t.onGrouping(id as TaskGrouping);
    else if (kind === "new") t.onCreate(id === "personal" ? null : id.slice(2));
    else if (kind === "filter") {
      if (id === "clear") t.onFilters({ ...NO_FILTERS, query: f.query });
      else if (id.startsWith("s:")) t.onFilters({ ...f, statuses: toggle(f.statuses, id.slice(2) as TaskStatus) });
      else if (id === "personal") t.onFilters({ ...f, projects: toggle(f.projects, null) });
      else if (id.startsWith("p:")) t.onFilters({ ...f, projects: hasProject(id.slice(2)) ? f.projects.filter((p) => p === null || pathKey(p) !== pathKey(id.slice(2))) : [...f.projects, id.slice(2)] });
    }
    if (kind !== "status" && kind !== "project" && kind !== "tag" && kind !== "filter") setMenu(null);
  };
  const items = (): MenuEntry[] => {
    switch (menu?.kind) {
      case "status":
        return statusItems;
      case "project":
        return projectItems;
      case "tag":
        return tagItems;
      case "group":
        return GROUPINGS_OF[t.layout].map((g) => ({ kind: "item", id: g, label: GROUPING_LABELS[g], checked: g === t.grouping }));
      case "new":
        return newItems;
      case "filter":
        return [
          { kind: "item", id: "h:s", label: "Status", disabled: true },
          ...statusItems.slice(1),
          { kind: "sep" },
          { kind: "item", id: "h:p", label: "Project", disabled: true },
          ...projectItems.slice(1),
          ...(filterSet({ ...f, query: "" }) ? [{ kind: "sep" } as const, { kind: "item", id: "clear", label: "Clear filters" } as const] : []),
        ];
      default:
        return [];
    }
  };
  const open = (kind: NonNullable<typeof menu>["kind"]) => (e: React.MouseEvent<HTMLElement>) => {
    setMenuQuery("");
    setMenu({ kind, anchor: e.currentTarget });
  };
  // The project, tag and new-task menus are searchable.
  const search = menu && SEARCHES[menu.kind];
  const shownItems = (): MenuEntry[] => {
    const all = items();
    if (!search || !menuQuery.trim()) return all;
    const kept = searchMenuEntries(all, menuQuery);
    return kept.length ? kept : [{ kind: "item", id: "none", label: "No matches", disabled: true }];
  };
  const focusOn = t.day === t.today;
  const focusButton = (
    <button
      type="button"
      className="tasks-focus"
      data-day-selected={focusOn || undefined}
      aria-pressed={focusOn}
      aria-label={`Focus: ${t.focusCount} of ${t.totalCount} tasks are in today's focus`}
      title="Show only today's focus: tasks created today or pinned to today"
      onClick={(e) => {
        if (focusOn) return t.onDay(null);
        t.onDay(t.today);
        t.onAnchor(t.today);
        t.onBurst(e.currentTarget);
      }}
    >
      <Target size={13} aria-hidden /> Focus{" "}
      <span className="tasks-focus-count">
        {t.focusCount}/{t.totalCount}
      </span>
    </button>
  );
  const summary = (n: number, noun: string, label: string) => (n ? `${n} ${noun}` : label);

  return (
    <div className="tasks-toolbar" role="toolbar" aria-label="Task tools" data-slim={t.slim || undefined}>
      <div className="tasks-toolbar-row">
        <span className="tasks-new">
          <button type="button" className="tasks-new-main" disabled={t.creating} onClick={() => t.onCreate(null)}>
            {t.creating ? <LoaderCircle size={12} className="spin" aria-hidden /> : <Plus size={12} aria-hidden />} New task
          </button>
          <button type="button" className="tasks-new-menu" aria-label="Choose where the task is filed" onClick={open("new")}>
            <ChevronDown size={12} aria-hidden />
          </button>
        </span>
        {searchOpen || f.query ? (
          <input
            className="tasks-search"
            autoFocus
            aria-label="Filter tasks"
            placeholder="Filter tasks"
            value={f.query}
            onChange={(e) => t.onFilters({ ...f, query: e.target.value })}
            onBlur={() => setSearchOpen(false)}
          />
        ) : (
          <button type="button" className="tasks-icon" aria-label="Search tasks" onClick={() => setSearchOpen(true)}>
            <Search size={13} aria-hidden />
          </button>
        )}
        {!t.slim && (
          <>
            <button type="button" className="tasks-pill" data-set={f.statuses.length > 0 || undefined} onClick={open("status")}>
              {f.statuses.length === 1 ? TASK_STATUS_LABELS[f.statuses[0]] : summary(f.statuses.length, "statuses", "Status")} <ChevronDown size={11} aria-hidden />
            </button>
            <button type="button" className="tasks-pill" data-set={f.projects.length > 0 || undefined} onClick={open("project")}>
              {summary(f.projects.length, "projects", "Project")} <ChevronDown size={11} aria-hidden />
            </button>
            <button type="button" className="tasks-pill" onClick={open("tag")}>
              Tag <ChevronDown size={11} aria-hidden />
            </button>
            {filterSet(f) && (
              <button type="button" className="tasks-pill" onClick={() => t.onFilters(NO_FILTERS)}>
                Reset
              </button>
            )}
          </>
        )}
        {t.slim && (
          <button type="button" className="tasks-pill" title="Filter by status or project" onClick={open("filter")}>
            Filter {f.statuses.length + f.projects.length > 0 ? f.statuses.length + f.projects.length : ""}
          </button>
        )}
        {!t.slim && <TaskDayStrip tasks={t.tasks} day={t.day} today={t.today} anchor={t.anchor} onAnchor={t.onAnchor} onDay={t.onDay} focusButton={focusButton} />}
        {!t.slim && (
          <span className="tasks-trailing">
            <button type="button" className="tasks-pill" aria-pressed={t.showArchived} title={t.showArchived ? "Hide archived tasks" : "Show archived tasks"} onClick={() => t.onShowArchived(!t.showArchived)}>
              <Archive size={12} aria-hidden /> Archived
            </button>
            <button type="button" className="tasks-pill" aria-label="Group tasks" onClick={open("group")}>
              {GROUPING_LABELS[t.grouping]} <ChevronDown size={11} aria-hidden />
            </button>
            <span className="tasks-switch" role="radiogroup" aria-label="Tasks view">
              {(["list", "table", "board"] as const).map((v) => (
                <button key={v} type="button" role="radio" aria-checked={t.layout === v} onClick={() => t.onLayout(v)}>
                  {v === "list" ? "List" : v === "table" ? "Table" : "Board"}
                </button>
              ))}
            </span>
          </span>
        )}
      </div>
      {t.slim && <div className="tasks-toolbar-row">{focusButton}</div>}
      {f.tags.length > 0 && (
        <div className="tasks-tag-filters">
          {f.tags.map((tag) => (
            <span key={tag} className="task-tag">
              #{tag}
              <button type="button" aria-label={`Remove tag filter #${tag}`} onClick={() => t.onFilters({ ...f, tags: f.tags.filter((x) => x !== tag) })}>
                <X size={10} aria-hidden />
              </button>
            </span>
          ))}
          {f.tags.length >= 2 && (
            <button type="button" className="tasks-pill" aria-label="Tag matching" onClick={() => t.onFilters({ ...f, tagMatch: f.tagMatch === "all" ? "any" : "all" })}>
              {f.tagMatch === "all" ? "Match all" : "Match any"}
            </button>
          )}
        </div>
      )}
      {menu && (
        <ContextMenu
          anchor={menu.anchor}
          ariaLabel={menu.kind === "new" ? "Choose where the task is filed" : menu.kind === "filter" ? "Filter tasks" : menu.kind}
          header={search ? <MenuSearch key={menu.kind} value={menuQuery} label={search.label} placeholder={search.placeholder} onChange={setMenuQuery} /> : undefined}
          items={shownItems()}
          onPick={pick}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}

function TaskDayStrip({ tasks, day, today, anchor, onAnchor, onDay, focusButton }: { tasks: readonly TaskRecord[]; day: string | null; today: string; anchor: string; onAnchor(d: string): void; onDay(d: string | null): void; focusButton: ReactNode }) {
  const days = stripDays(anchor);
  const label = (d: string) => {
    const n = tasks.filter((t) => countsForDay(t, d)).length;
    return `${dayLabel(d)}, ${n ? `${n} ${n === 1 ? "task" : "tasks"}` : "no tasks"}`;
  };
  const tab = (d: string) => (
    <button
      key={d}
      type="button"
      role="tab"
      className="tasks-day"
      data-day={d}
      data-today={d === today || undefined}
      data-day-selected={day === d || undefined}
      aria-selected={day === d}
      aria-label={label(d)}
      tabIndex={day === d || (!day && d === anchor) ? 0 : -1}
      onClick={() => onDay(day === d ? null : d)}
    >
      <span className="tasks-day-name">{weekdayShort(d)}</span>
      <span className="tasks-day-number">{dayOfMonth(d)}</span>
      {tasks.some((t) => countsForDay(t, d)) && <span className="tasks-day-dot" aria-hidden />}
    </button>
  );
  const todayAt = days.indexOf(today);
  const before = todayAt >= 0 ? days.slice(0, todayAt) : days.slice(0, 3);
  const after = todayAt >= 0 ? days.slice(todayAt + 1) : days.slice(3);
  const order = [...days, "all"];
  const strip = useRef<HTMLDivElement | null>(null);
  const week = useRef<HTMLSpanElement | null>(null);
  const marker = useRef<HTMLSpanElement | null>(null);
  const shownAnchor = useRef(anchor);
  const slide = useRef<Animation | null>(null);
  // Paging slides the new days in from the side they come from (a new page ends the last slide).
  useLayoutEffect(() => {
    const from = shownAnchor.current;
    shownAnchor.current = anchor;
    const dir = anchor > from ? 1 : anchor < from ? -1 : 0;
    const el = week.current;
    if (!dir || !el || prefersReducedMotion() || typeof el.animate !== "function") return;
    slide.current?.cancel();
    slide.current = el.animate([{ transform: `translateX(${24 * dir}px)`, opacity: 0.4 }, { transform: "none", opacity: 1 }], { duration: DAY_SLIDE_MS, easing: "cubic-bezier(0.22, 1, 0.36, 1)" });
  }, [anchor]);
  // The highlight slides under the selected tab ("All" without a day, the Focus button for today).
  useLayoutEffect(() => {
    const mark = marker.current;
    const el = strip.current?.querySelector<HTMLElement>("[data-day-selected]");
    if (!mark) return;
    if (!el) {
      mark.style.opacity = "0";
      return;
    }
    // Offsets, not boxes: a paging slide in progress must not move the highlight.
    let x = 0;
    for (let n: HTMLElement | null = el; n && n !== strip.current; n = n.offsetParent as HTMLElement | null) x += n.offsetLeft;
    mark.style.transition = prefersReducedMotion() || mark.style.opacity !== "1" ? "none" : "";
    mark.style.opacity = "1";
    mark.style.transform = `translateX(${x}px)`;
    mark.style.width = `${el.offsetWidth}px`;
  });
  const onKeyDown = (e: React.KeyboardEvent) => {
    const at = order.indexOf(day ?? "all");
    if (e.key === "Home") {
      e.preventDefault();
      onDay(today);
      onAnchor(today);
    } else if (e.key === "ArrowRight") {
      e.preventDefault();
      onDay(at >= order.length - 1 ? days[0] : order[at + 1] === "all" ? null : order[at + 1]);
    } else if (e.key === "ArrowLeft") {
      e.preventDefault();
      if (at === 0) {
        onAnchor(addDays(anchor, -7));
        onDay(addDays(days[0], -1));
      } else onDay(order[at - 1] === "all" ? null : order[at - 1]);
    }
  };
  return (
    <div ref={strip} className="tasks-strip" role="tablist" aria-label="Task days" onKeyDown={onKeyDown}>
      <span ref={marker} className="tasks-day-marker" aria-hidden />
      <button type="button" className="tasks-icon" aria-label="Previous week" onClick={() => onAnchor(addDays(anchor, -7))}>
        <ChevronLeft size={12} aria-hidden />
      </button>
      <span ref={week} className="tasks-week" data-tasks-week>
        {before.map(tab)}
        {focusButton}
        {after.map(tab)}
      </span>
      <button type="button" className="tasks-icon" aria-label="Next week" onClick={() => onAnchor(addDays(anchor, 7))}>
        <ChevronRight size={12} aria-hidden />
      </button>
      <button type="button" role="tab" className="tasks-day tasks-day-all" data-day-selected={!day || undefined} aria-selected={!day} aria-label={`All, ${tasks.length} ${tasks.length === 1 ? "task" : "tasks"}`} onClick={() => onDay(null)}>
        All
      </button>
    </div>
  );
}

/** The day strip's paging slide, in milliseconds. */
const DAY_SLIDE_MS = 200;

/** Panel motion in milliseconds: in, and out with the last value kept. */
const PANEL_SLIDE_MS = 200;

/**
 * The value that just went away, kept for the slide-out: when `value` turns
 * null, the last one stays for 200 ms (none under reduced motion); a new
 * value ends it at once.
 */
function useLeavingValue<T>(value: T | null): T | null {
  const last = useRef(value);
  const [leaving, setLeaving] = useState<T | null>(null);
  useLayoutEffect(() => {
    const before = last.current;
    last.current = value;
    if (value !== null) return setLeaving(null);
    if (before === null || prefersReducedMotion()) return;
    setLeaving(before);
    const timer = setTimeout(() => setLeaving(null), PANEL_SLIDE_MS);
    return () => clearTimeout(timer);
  }, [value]);
  return value === null ? leaving : null;
}

function TaskPanel({ slim, leaving, width, onWidth, onClose, onOpenBeside, children }: { slim: boolean; leaving: boolean; width: number; onWidth(w: number, done: boolean): void; onClose(): void; onOpenBeside?: () => void; children: ReactNode }) {
  // The stored width, held to 60 % of the window.
  const shownWidth = Math.max(PANEL_MIN, Math.min(width, PANEL_MAX, Math.round(window.innerWidth * 0.6)));
  return (
    <aside className="task-panel" aria-label="Task panel" data-slim={slim || undefined} data-leaving={leaving || undefined} inert={leaving || undefined} style={slim ? undefined : { width: shownWidth }}>
      {!slim && (
        <div
          className="task-panel-resize"
          role="separator"
          aria-label="Resize task panel"
          aria-orientation="vertical"
          onPointerDown={(e) => {
            const startX = e.clientX;
            const start = shownWidth;
            const max = Math.max(PANEL_MIN, Math.min(PANEL_MAX, window.innerWidth * 0.6));
            let w = start;
            const move = (m: PointerEvent) => {
              w = Math.max(PANEL_MIN, Math.min(max, start - (m.clientX - startX)));
              onWidth(w, false);
            };
            const up = () => {
              window.removeEventListener("pointermove", move);
              window.removeEventListener("pointerup", up);
              onWidth(w, true);
            };
            window.addEventListener("pointermove", move);
            window.addEventListener("pointerup", up);
          }}
        />
      )}
      <div className="task-panel-bar">
        {!slim && onOpenBeside && (
          <button type="button" onClick={onOpenBeside}>
            <ExternalLink size={12} aria-hidden /> Open beside session
          </button>
        )}
        <span className="tasks-spacer" />
        <button type="button" className="tasks-icon" aria-label="Close task panel" onClick={onClose}>
          <X size={13} aria-hidden />
        </button>
      </div>
      <div className="task-panel-body">{children}</div>
    </aside>
  );
}
