// The list of a project's sessions in the sidebar's Sessions tab: search,
// filters, the groups and folders, the loose sessions page by page, the row
// and folder menus, renames, drops and the empty states.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactElement } from "react";
import { HARNESS_ORDER } from "../../harness/modelRegistry";
import { Clock, CircleDashed, ChevronDown, Folder, Pin, Plus } from "../../lib/icons";
import { isProjectFolder, samePath } from "../../lib/paths";
import { primaryModText } from "../../lib/platform";
import type { SidebarActions } from "../actions";
import { useActiveWorkingCopy, WorkingCopySwitcher } from "../../worktrees";
import { filtersActive } from "../filters";
import { addToFolder, folderColor, folderOf, removeFromFolder, renameFolder, reorderFolders, setFolderCollapsed, setFolderPaletteColor, ungroupFolder, type ListDropTarget, type SessionFolder } from "../folders";
import { useListReorder } from "../../lib/drag";
import { readLinks, subscribeLinks } from "../../sessionStore";
import { enteringRows, summaryState } from "../rowState";
import { prefersReducedMotion } from "../../lib/appearance";
import { menuTargets, type OpeningBehavior } from "../selection";
import {
  splitStarted,
  buildLinkTree,
  candidateSessions,
  filterSessions,
  groupSessions,
  mergeOpenSessions,
  sessionNavigationOrder,
  type LinkChild,
  type ListEntry,
  type SidebarSession,
} from "../sessionList";
import { createSidebarState, useSidebar, type SidebarDeps } from "../sidebarState";
import { reloadSessionMetadata, useSessionMetadata } from "../metadata";
import { prefs } from "../../lib/preferences";
import type { SessionListChange } from "../../workspace";
import { GROUP_COLOURS } from "../../projects";
import { formatReminderTime, reminderPresetItems, reminderPresetTime } from "../../reminders";
import { Menu, type MenuEntry } from "./Menu";
import { SessionFilterButton, SessionFilterMenu, SessionSearchField } from "./SessionSearchHeader";
import { RenameField, SessionRow } from "./SessionRow";
import { LinkWorkItemDialog } from "./LinkWorkItemDialog";
import { chatMenuEntries, CHATS_EMPTY_TEXT, newFolderEntry } from "../chatsList";

export interface SessionSidebarProps {
  project: string;
  /** The window's open sessions (live records). */
  openSessions: readonly SidebarSession[];
  busy: ReadonlySet<string>;
  needsApproval: ReadonlySet<string>;
  unseenFinished: ReadonlySet<string>;
  activeId: string | null;
  reminders?: ReadonlyMap<string, number>;
  /** Sets and clears reminders of the chosen sessions; without it "Remind me" is disabled. */
  reminderActions?: ReminderActions;
  behavior: OpeningBehavior;
  actions: SidebarActions;
  deps: SidebarDeps;
  /** The Sessions tab is shown. */
  visible?: boolean;
  /** The inset layout's dense rows, with started sessions under their parent. */
  dense?: boolean;
  remote?: boolean;
  remoteConnected?: boolean;
  onNavigationOrder?(ids: string[]): void;
  /** A plain click opened a session (closes the compact drawer). */
  onPlainOpen?(): void;
  /** Changes of the stored lists made elsewhere (menus, keys, other views). */
  subscribeListChanges?(listener: (change: SessionListChange) => void): () => void;
  /** The chats list of chat mode: no search row, paging or reminders; its own empty text and row menu. */
  chats?: boolean;
}

const EMPTY_SET: ReadonlySet<string> = new Set();
const NO_REMINDERS: ReadonlyMap<string, number> = new Map();
const NO_STARTED: ReadonlyMap<string, SidebarSession[]> = new Map();
const CLOCK_MS = 30_000;

export function SessionSidebar(props: SessionSidebarProps) {
  const store = useMemo(() => createSidebarState(props.deps), [props.deps]);
  useEffect(() => () => store.dispose(), [store]);
  useEffect(() => store.setProject(props.project), [store, props.project]);
  const st = useSidebar(store, (s) => s);
  const [now, setNow] = useState(() => Date.now());
  const [links, setLinks] = useState(readLinks);
  const [menu, setMenu] = useState<{ x: number; y: number; ids: string[]; clicked: string } | null>(null);
  const [linking, setLinking] = useState<string | null>(null);
  const [folderMenu, setFolderMenu] = useState<{ x: number; y: number; id: string } | null>(null);
  const [filterAnchor, setFilterAnchor] = useState<Element | null>(null);
  const firstSeen = useRef(new Map<string, number>());
  const scrollBox = useRef<HTMLDivElement>(null);
  const marker = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => subscribeLinks(() => setLinks(readLinks())), []);
  useEffect(
    () =>
      props.subscribeListChanges?.((c) => {
        if (c.kind === "update") store.patchStored(c.sessionId, c.patch as Partial<SidebarSession>);
        else if (c.kind === "remove") store.removeStored([c.sessionId]);
        else if (samePath(c.cwd, store.get().project)) void store.reload();
      }),
    [props.subscribeListChanges, store],
  );
  const metadata = useSessionMetadata();
  const [labels, setLabels] = useState(() => ({ show: prefs.sessionLabels.load(), hover: prefs.sessionMetadataHover.load() }));
  useEffect(() => {
    const a = prefs.sessionLabels.subscribe((show) => setLabels((l) => ({ ...l, show })));
    const b = prefs.sessionMetadataHover.subscribe((hover) => setLabels((l) => ({ ...l, hover })));
    return () => {
      a();
      b();
    };
  }, []);
  useEffect(() => void reloadSessionMetadata(), [props.project]);
  useEffect(() => {
    if (props.visible === false) return;
    setNow(Date.now());
    const t = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(t);
  }, [props.visible]);
  useEffect(() => {
    const onFocus = () => {
      void store.reload();
      void reloadSessionMetadata();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [store]);
  // Leaving the Sessions tab clears the search, the selection and the filter menu.
  useEffect(() => {
    if (props.visible !== false) return;
    store.setQuery("");
    store.clearSelection();
    setFilterAnchor(null);
  }, [props.visible, store]);

  const seenAt = useCallback((id: string) => {
    let t = firstSeen.current.get(id);
    if (t === undefined) firstSeen.current.set(id, (t = Date.now()));
    return t;
  }, []);

  const sets = useMemo(() => ({ busy: props.busy, needsApproval: props.needsApproval, unseenFinished: props.unseenFinished }), [props.busy, props.needsApproval, props.unseenFinished]);
  const all = useMemo(() => mergeOpenSessions(st.stored, props.openSessions, props.project, seenAt), [st.stored, props.openSessions, props.project, seenAt]);
  const workingCopy = useActiveWorkingCopy(props.project)?.path ?? null;
  const candidates = useMemo(
    () => candidateSessions(all, { openSessions: props.openSessions, folders: st.folders, worktree: workingCopy }),
    [all, props.openSessions, st.folders, workingCopy],
  );
  const listed = useMemo(
    () => filterSessions(candidates, { filters: st.filters, sets, query: st.query, now, dismissed: st.dismissed }),
    [candidates, st.filters, sets, st.query, now, st.dismissed],
  );
  const searching = st.query.trim() !== "";
  const linkTree = useMemo(() => buildLinkTree(listed, links), [listed, links]);
  const dense = !!props.dense;
  const tree = useMemo(() => {
    if (!dense) return { ...linkTree, started: NO_STARTED };
    const split = splitStarted(linkTree.top);
    return { ...linkTree, top: split.top, started: split.started };
  }, [linkTree, dense]);
  const [openedStarted, setOpenedStarted] = useState<ReadonlySet<string>>(EMPTY_SET);
  const toggleStarted = useCallback((id: string) => setOpenedStarted((o) => {
    const next = new Set(o);
    if (!next.delete(id)) next.add(id);
    return next;
  }), []);
  const reminders = props.chats ? NO_REMINDERS : (props.reminders ?? NO_REMINDERS);
  const grouping = useMemo(
    () =>
      groupSessions(tree.top as SidebarSession[], {
        folders: st.folders,
        reminders,
        collapsed: { ...st.collapsed, drafts: st.collapsed.drafts && !st.draftsOpened },
        pageSize: props.chats ? Number.MAX_SAFE_INTEGER : st.pageSize,
        activeId: props.activeId,
      }),
    [tree.top, st.folders, reminders, st.collapsed, st.draftsOpened, st.pageSize, props.activeId, props.chats],
  );
  // New rows enter: the rows below slide down to make room and the row fades in.
  const entrance = useRef<{ project: string; seen: Set<string> } | null>(null);
  useLayoutEffect(() => {
    const box = scrollBox.current;
    if (!box) return;
    const rows = [...box.querySelectorAll<HTMLElement>("[data-session-card]")];
    const first = entrance.current?.project !== props.project;
    if (first) entrance.current = { project: props.project, seen: new Set() };
    const created = new Map(all.map((x) => [x.id, x.createdAt] as const));
    const ids = rows.map((el) => el.dataset.sessionCard ?? "");
    const entering = enteringRows(ids.map((id) => ({ id, createdAt: created.get(id) })), entrance.current!.seen, first, Date.now());
    if (!entering.length || prefersReducedMotion() || typeof box.animate !== "function") return;
    const gap = parseFloat(getComputedStyle(box).rowGap) || 0;
    for (const id of entering) {
      const at = ids.indexOf(id);
      const shift = rows[at].getBoundingClientRect().height + gap;
      rows[at].animate([{ opacity: 0 }, { opacity: 1 }], { duration: 220, easing: "ease-out" });
      for (const below of rows.slice(at + 1)) {
        below.animate([{ transform: `translateY(${-shift}px)` }, { transform: "translateY(0)" }], { duration: 380, easing: "cubic-bezier(0.32, 0.72, 0, 1)", composite: "add" });
      }
    }
  });

  // Folders are reordered by dragging their headers.
  const folderIds = useMemo(() => grouping.entries.flatMap((e) => (e.kind === "folder" ? [e.folder.id] : [])), [grouping.entries]);
  const folderReorder = useListReorder(folderIds, (ids) => store.changeFolders((l) => reorderFolders(l, ids)), { axis: "y" });
  const order = useMemo(() => {
    // The navigation order walks the full list, not only the page shown.
    const full = groupSessions(tree.top, { folders: st.folders, reminders, collapsed: { ...st.collapsed, drafts: st.collapsed.drafts && !st.draftsOpened }, pageSize: Number.MAX_SAFE_INTEGER, activeId: null });
    return sessionNavigationOrder(full.entries, searching);
  }, [tree.top, st.folders, reminders, st.collapsed, st.draftsOpened, searching]);

  useEffect(() => props.onNavigationOrder?.(order), [order]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => store.pruneSelection(order), [order, store]);
  useEffect(() => {
    if (st.status !== "ready" || props.remote) return;
    const known = new Set(all.map((s) => s.id));
    for (const s of props.openSessions) known.add(s.id);
    if (props.activeId) known.add(props.activeId);
    store.forgetPending(known);
    store.pruneFolders(known);
  }, [st.status, all, props.openSessions, props.activeId, props.remote, store]);
  // A new draft opens the Drafts group for this view.
  const draftIds = useRef<{ project: string; ids: Set<string> }>({ project: "", ids: new Set() });
  useEffect(() => {
    const ids = new Set(candidates.filter((s) => s.draft).map((s) => s.id));
    const prev = draftIds.current;
    if (prev.project === props.project && [...ids].some((id) => !prev.ids.has(id))) store.openDrafts();
    draftIds.current = { project: props.project, ids };
  }, [candidates, props.project, store]);
  useEffect(() => {
    scrollBox.current?.scrollTo?.({ top: 0 });
  }, [st.scrollToken]);
  // Paging: the marker at the end of the list near the visible area grows the page.
  useEffect(() => {
    const el = marker.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const io = new IntersectionObserver((e) => e.some((x) => x.isIntersecting) && store.growPage(), { root: scrollBox.current?.closest(".sidebar-session-scroll") ?? null, rootMargin: "240px" });
    io.observe(el);
    return () => io.disconnect();
  }, [store, grouping.looseShown, grouping.looseTotal]);
  // An Escape no layer took and presses outside rows clear the selection.
  useEffect(() => {
    const down = (e: PointerEvent) => {
      const t = e.target as Element | null;
      if (t?.closest?.("[data-session-card], [data-popover-side], [role='menu']")) return;
      store.clearSelection();
    };
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented && store.get().selection.size) store.clearSelection();
    };
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("pointerdown", down, true);
      window.removeEventListener("keydown", key);
    };
  }, [store]);

  // ---- stable row callbacks ------------------------------------------------------
  const onSelect = useCallback(
    (id: string, e: MouseEvent | KeyboardEvent) => {
      const p = latest.current;
      const r = store.click({ id, order: orderRef.current, activeId: p.activeId, behavior: p.behavior, mods: e });
      if (!r.open) return;
      p.onPlainOpen?.();
      void p.actions.openSession(id, { altKey: r.open.alt });
    },
    [store],
  );
  const orderRef = useRef(order);
  orderRef.current = order;
  const onContextMenu = useCallback(
    (id: string, e: MouseEvent) => {
      const s = store.get();
      const ids = menuTargets(s.selection, orderRef.current, id);
      if (ids.length === 1) store.setSelection([id]);
      setMenu({ x: e.clientX, y: e.clientY, ids, clicked: id });
    },
    [store],
  );
  const onPrefetch = useCallback((id: string) => void latest.current.actions.prefetchSession?.(id), []);
  const onRename = useCallback((id: string) => store.startRename(id), [store]);
  const onRenameCommit = useCallback(
    (id: string, title: string | null) => {
      store.startRename(null);
      if (title) void Promise.resolve(latest.current.actions.renameSession?.(id, title)).then(() => store.patchStored(id, { title }));
    },
    [store],
  );
  const deleteIds = useCallback(
    (ids: string[]) => void Promise.resolve(latest.current.actions.deleteSessions?.(ids)).finally(() => store.reload()),
    [store],
  );
  const onDelete = useCallback((id: string) => deleteIds(store.get().selection.has(id) && store.get().selection.size > 1 ? orderRef.current.filter((x) => store.get().selection.has(x)) : [id]), [deleteIds, store]);
  const archive = useCallback(
    (ids: string[], archived: boolean) => void Promise.resolve(latest.current.actions.archiveSessions?.(ids, archived)).finally(() => store.reload()),
    [store],
  );
  const onArchive = useCallback((id: string, archived: boolean) => archive([id], archived), [archive]);
  const onListDrop = useCallback((id: string, target: ListDropTarget) => store.dropOnList(id, target), [store]);
  const onDropTarget = useCallback((t: ListDropTarget | null) => store.setDropTarget(t), [store]);
  const onDismiss = useCallback(
    (id: string) => {
      const s = latest.current.openSessions.find((x) => x.id === id);
      if (s?.activeRunKey) store.dismissRun(id, s.activeRunKey);
    },
    [store],
  );
  const onPlace = useCallback((id: string, pane: string, edge: "left" | "right" | "top" | "bottom") => latest.current.actions.placeOnPane?.(id, pane, edge), []);
  const a = props.actions;

  const pin = (ids: string[], pinned: boolean) => void Promise.resolve(a.pinSessions?.(ids, pinned)).then(() => ids.forEach((id) => store.patchStored(id, { pinned: pinned || undefined }))).finally(() => store.reload());

  // ---- rows ------------------------------------------------------------------------
  const row = (s: SidebarSession, opts: { compact?: boolean; relation?: LinkChild["relation"]; noListDrop?: boolean; nested?: boolean; started?: { count: number; open: boolean } } = {}) => (
    <SessionRow
      key={s.id}
      session={s}
      dense={dense}
      nested={opts.nested}
      startedCount={opts.started?.count}
      startedOpen={opts.started?.open}
      onToggleStarted={toggleStarted}
      now={now}
      isActive={s.id === props.activeId}
      isSelected={st.selection.has(s.id)}
      busy={sets.busy.has(s.id)}
      done={sets.unseenFinished.has(s.id)}
      needsApproval={sets.needsApproval.has(s.id)}
      dropTarget={st.dropTarget?.kind === "session" && st.dropTarget.sessionId === s.id}
      compact={opts.compact}
      linkRelation={opts.relation}
      renaming={st.renaming === s.id}
      metadata={metadata.get(s.id)}
      showLabel={labels.show}
      metadataHover={labels.hover}
      noListDrop={opts.noListDrop}
      dismissable={!!s.activeRunKey}
      onSelect={onSelect}
      onContextMenu={onContextMenu}
      onPrefetch={a.prefetchSession && !props.remote ? onPrefetch : undefined}
      onPlaceOnPane={a.placeOnPane && !props.remote ? onPlace : undefined}
      onListDrop={onListDrop}
      onListDropTargetChange={onDropTarget}
      onRename={a.renameSession ? onRename : undefined}
      onRenameCommit={onRenameCommit}
      onDelete={a.deleteSessions ? onDelete : undefined}
      onArchive={a.archiveSessions ? onArchive : undefined}
      onDismissWorking={onDismiss}
    />
  );
  const inView = (x: SidebarSession) => x.id === props.activeId || st.selection.has(x.id) || sets.busy.has(x.id);
  const withChildren = (s: SidebarSession, compact: boolean, noListDrop?: boolean) => {
    const kids = tree.children.get(s.id);
    const started = tree.started.get(s.id);
    const startedOpen = !!started && (openedStarted.has(s.id) || inView(s) || started.some(inView));
    return (
      <div key={s.id} className="session-with-links">
        {row(s, { compact, noListDrop, started: started ? { count: started.length, open: startedOpen } : undefined })}
        {started && startedOpen && (
          <div className="session-started-block" role="group" aria-label={`Started from ${s.title || "New session"}`} data-started-block={s.id}>
            {started.map((c) => row(c, { compact: true, nested: true, noListDrop }))}
          </div>
        )}
        {kids && kids.length > 0 && (
          <div className="session-link-group" role="group" aria-label={`Chats from ${s.title || "New session"}`}>
            {kids.map((k) => childRow(k))}
          </div>
        )}
      </div>
    );
  };
  const childRow = (k: LinkChild): ReactElement => (
    <div key={k.session.id} className="session-with-links">
      {row(k.session, { compact: true, relation: k.relation })}
      {k.children.length > 0 && (
        <div className="session-link-group" role="group" aria-label={`Chats from ${k.session.title || "New session"}`}>
          {k.children.map((c) => childRow(c))}
        </div>
      )}
    </div>
  );

  const flagsOf = (list: SidebarSession[]) => list.map((s) => ({ busy: sets.busy.has(s.id), needsApproval: sets.needsApproval.has(s.id), done: sets.unseenFinished.has(s.id) }));

  const header = (e: Exclude<ListEntry, { kind: "session" }>, i: number, next: ListEntry | undefined) => {
    const collapsed = searching ? false : e.kind === "folder" ? e.folder.collapsed : e.collapsed;
    const name = e.kind === "reminders" ? "Reminders" : e.kind === "drafts" ? "Drafts" : e.kind === "pinned" ? "Pinned" : e.folder.name;
    const Icon = e.kind === "reminders" ? Clock : e.kind === "drafts" ? CircleDashed : e.kind === "pinned" ? Pin : Folder;
    const color = e.kind === "reminders" ? "#f59e0b" : e.kind === "folder" ? (folderColor(e.folder.colorIndex, e.folder.customColor) ?? undefined) : undefined;
    const toggle = () => {
      if (searching) return;
      if (e.kind === "folder") store.changeFolders((l) => setFolderCollapsed(l, e.folder.id, !e.folder.collapsed));
      else store.toggleGroup(e.kind);
    };
    const state = summaryState(flagsOf(e.sessions));
    const compactNoDrop = e.kind === "reminders" || e.kind === "drafts";
    const folderId = e.kind === "folder" ? e.folder.id : undefined;
    return (
      <div
        key={e.kind === "folder" ? "folder-" + e.folder.id : e.kind}
        ref={folderId ? (el) => folderReorder.setItemRef(folderId, el) : undefined}
        className={"session-group" + (!collapsed || next?.kind === "session" ? " session-group-spaced" : "")}
        data-dragging={folderId && folderReorder.draggingId === folderId ? "true" : undefined}
        data-session-group={e.kind}
        data-folder-block={folderId}
        data-drop-target={st.dropTarget?.kind === "folder" && st.dropTarget.folderId === folderId ? "true" : undefined}
        style={color && e.kind === "folder" ? { ["--folder-color" as string]: color } : undefined}
      >
        {e.kind === "folder" && st.renamingFolder === e.folder.id ? (
          <RenameField
            className="session-rename folder-rename"
            label="Folder name"
            initial={e.folder.name}
            onDone={(name) => {
              store.startFolderRename(null);
              if (name) store.changeFolders((l) => renameFolder(l, e.folder.id, name));
            }}
          />
        ) : (
          <button
            type="button"
            className="session-group-header"
            data-folder-header={folderId}
            aria-expanded={!collapsed}
            onPointerDown={(ev) => {
              if (folderId && !searching && ev.button === 0 && folderIds.length > 1) folderReorder.onItemPointerDown(folderId, ev.nativeEvent);
            }}
            onClick={() => {
              if (folderReorder.consumeClick()) return;
              toggle();
            }}
            onKeyDown={(ev) => {
              if (ev.key === "F2" && e.kind === "folder") {
                ev.preventDefault();
                store.startFolderRename(e.folder.id);
              }
            }}
            onContextMenu={(ev) => {
              if (e.kind !== "folder") return;
              ev.preventDefault();
              setFolderMenu({ x: ev.clientX, y: ev.clientY, id: e.folder.id });
            }}
          >
            <span className="session-group-icon" style={color ? { color } : undefined}>
              <Icon size={12} aria-hidden />
              {!collapsed && <ChevronDown size={12} className="session-group-chevron" aria-hidden />}
            </span>
            <span className="session-group-name">{name}</span>
            <span className="session-group-count">
              {collapsed && state !== "idle" && <span className="session-group-state" data-state={state} aria-hidden />}
              {e.sessions.length}
            </span>
          </button>
        )}
        {!collapsed && (
          <div className="session-group-body">
            {e.sessions.map((s) => withChildren(s, true, compactNoDrop))}
            {e.kind === "folder" && a.newSession && (
              <button
                type="button"
                className="session-folder-new"
                onClick={() => {
                  const id = latest.current.actions.newSession?.();
                  if (id) store.addPendingToFolder(id, e.folder.id, (l) => setFolderCollapsed(addToFolder(l, e.folder.id, id), e.folder.id, false));
                }}
              >
                <Plus size={12} aria-hidden /> New session
              </button>
            )}
          </div>
        )}
      </div>
    );
  };

  // ---- blocks ----------------------------------------------------------------------
  const blocks: ReactElement[] = [];
  for (let i = 0; i < grouping.entries.length; i++) {
    const e = grouping.entries[i];
    if (e.kind !== "session") {
      blocks.push(header(e, i, grouping.entries[i + 1]));
      continue;
    }
    const run: SidebarSession[] = [];
    while (i < grouping.entries.length && grouping.entries[i].kind === "session") {
      run.push((grouping.entries[i] as { session: SidebarSession }).session);
      i++;
    }
    i--;
    blocks.push(
      <div key={"sessions-" + run[0].id} className="session-block">
        {run.map((s) => withChildren(s, false))}
      </div>,
    );
  }

  const active = filtersActive(st.filters);
  const empty = props.chats
    ? st.status === "ready" && grouping.entries.length === 0
      ? { text: CHATS_EMPTY_TEXT, centred: true, openProject: false }
      : null
    : emptyText({ project: props.project, status: st.status, any: all.length > 0, listed: grouping.entries.length > 0, searching, active, remote: !!props.remote, connected: props.remoteConnected !== false });

  const chatMenu = (id: string) => {
    const chat = all.find((x) => x.id === id);
    if (!chat) return [];
    return chatMenuEntries({
      chat,
      folders: st.folders,
      pin: (pinned) => pin([id], pinned),
      rename: () => store.startRename(id),
      openOverview: a.openSessionOverview ? () => void a.openSessionOverview?.(id) : undefined,
      changeFolders: (f) => store.changeFolders(f),
      renameFolder: (folder) => store.startFolderRename(folder),
      remove: a.deleteSessions ? () => deleteIds([id]) : undefined,
    });
  };

  return (
    <div className="session-sidebar" data-session-sidebar="" data-chats-list={props.chats || undefined}>
      {isProjectFolder(props.project) && !props.chats && (
        <div className="session-search-row">
          {/* The inset layout's project header holds the working copy (its project menu). */}
          {!dense && <WorkingCopySwitcher project={props.project} />}
          <SessionSearchField label="Search conversations" placeholder="Search conversations..." query={st.query} onQuery={(q) => store.setQuery(q)} />
          <SessionFilterButton active={active} open={!!filterAnchor} onToggle={(el) => setFilterAnchor(filterAnchor ? null : el)} />
          {a.newSession && (
            <button type="button" className="session-filter-button" aria-label={`New session (${primaryModText}T)`} title={`New session (${primaryModText}T)`} onClick={() => a.newSession?.()}>
              <Plus size={14} />
            </button>
          )}
        </div>
      )}
      <div
        ref={scrollBox}
        className="session-list"
        role="list"
        aria-label="Sessions"
        onScroll={() => {
          setMenu(null);
          setFolderMenu(null);
          setFilterAnchor(null);
        }}
      >
        {empty ? <div className={empty.centred ? "session-empty session-empty-centred" : "session-empty"}>{empty.text}
          {empty.openProject && a.openProject && (
            <button type="button" className="session-empty-action" onClick={() => a.openProject?.()}>
              <Plus size={12} aria-hidden /> Open project
            </button>
          )}
        </div> : blocks}
        {grouping.looseShown < grouping.looseTotal && <div ref={marker} className="session-page-marker" aria-hidden />}
      </div>
      {filterAnchor && (
        <SessionFilterMenu
          anchor={filterAnchor}
          filters={st.filters}
          harnesses={HARNESS_ORDER.filter((h) => all.some((s) => s.harness === h))}
          onChange={(f) => store.setFilters(f)}
          onClose={() => setFilterAnchor(null)}
        />
      )}
      {menu && (
        <Menu
          anchor={{ x: menu.x, y: menu.y }}
          label={props.chats ? "Chat actions" : menu.ids.length > 1 ? `${menu.ids.length} selected session actions` : "Session actions"}
          entries={props.chats ? chatMenu(menu.clicked) : sessionMenuEntries(menu.ids, {
            sessions: all,
            reminders,
            reminderActions: props.reminderActions,
            showReminders: () => store.expandGroup("reminders"),
            folders: st.folders,
            actions: a,
            remote: !!props.remote,
            pin,
            archive,
            deleteIds,
            rename: (id) => store.startRename(id),
            open: (id) => void a.openSession(id, {}),
            changeFolders: (f) => store.changeFolders(f),
            renameFolder: (id) => store.startFolderRename(id),
            link: (id) => setLinking(id),
          })}
          onClose={() => {
            setMenu(null);
            if (menu.ids.length === 1) store.clearSelection();
          }}
        />
      )}
      {linking && a.linkWorkItem && (() => {
        const s = all.find((x) => x.id === linking);
        const save = a.linkWorkItem;
        return s ? <LinkWorkItemDialog initial={s.linkedWorkItem ?? null} sessionTitle={s.title ?? ""} onSave={(item) => void save(s.id, item)} onClose={() => setLinking(null)} /> : null;
      })()}
      {folderMenu && (
        <Menu
          anchor={{ x: folderMenu.x, y: folderMenu.y }}
          label="Folder actions"
          width={260}
          header={
            <div className="folder-swatches" role="group" aria-label="Folder colour">
              {GROUP_COLOURS.map((c, i) => (
                <button
                  key={c}
                  type="button"
                  className="folder-swatch"
                  title={i === 0 ? "No colour" : `Color ${i}`}
                  aria-label={i === 0 ? "No colour" : `Color ${i}`}
                  style={{ background: c }}
                  onClick={() => store.changeFolders((l) => setFolderPaletteColor(l, folderMenu.id, i || null))}
                />
              ))}
            </div>
          }
          entries={[
            { kind: "item", label: "Rename", shortcut: "F2", run: () => store.startFolderRename(folderMenu.id) },
            { kind: "sep" },
            { kind: "item", label: "Ungroup", run: () => store.changeFolders((l) => ungroupFolder(l, folderMenu.id)) },
          ]}
          onClose={() => setFolderMenu(null)}
        />
      )}
    </div>
  );
}

export interface EmptyInput {
  project: string;
  status: string;
  any: boolean;
  listed: boolean;
  searching: boolean;
  active: boolean;
  remote: boolean;
  connected: boolean;
}

/** The empty state the list shows, in the order they are checked; null when rows are shown (or while loading). */
export function emptyText(e: EmptyInput): { text: string; centred?: boolean; openProject?: boolean } | null {
  if (!e.project || e.project === "~") return { text: "No project folder", openProject: true };
  if (e.status === "loading" || e.status === "idle") return null;
  if (e.status === "error" && !e.any) return { text: "Couldn’t load sessions" };
  if (e.listed) return null;
  if (e.searching) return { text: "No matching sessions" };
  if (e.active) return { text: "No sessions match these filters" };
  if (e.remote && !e.connected) return { text: "This project’s machine isn’t connected on this computer." };
  return { text: "Sessions you start will show up here", centred: true };
}

export interface ReminderActions {
  schedule(ids: string[], dueAt: number): void;
  cancel(ids: string[]): void;
}

interface MenuContext {
  sessions: readonly SidebarSession[];
  reminders?: ReadonlyMap<string, number>;
  reminderActions?: ReminderActions;
  /** Shows the "Reminders" group, after a reminder is set. */
  showReminders?(): void;
  folders: readonly SessionFolder[];
  actions: SidebarActions;
  remote: boolean;
  pin(ids: string[], pinned: boolean): void;
  archive(ids: string[], archived: boolean): void;
  deleteIds(ids: string[]): void;
  rename(id: string): void;
  open(id: string): void;
  changeFolders(change: (l: readonly SessionFolder[]) => readonly SessionFolder[]): void;
  renameFolder(id: string): void;
  /** Opens the dialog that links the chat to a GitHub issue or pull request. */
  link?(id: string): void;
}

function copyText(text: string): void {
  void navigator.clipboard?.writeText(text).catch((e: unknown) => console.error("Failed to copy session ID:", e));
}

/** The row menu of Session actions for these sessions. */
export function sessionMenuEntries(ids: string[], c: MenuContext): MenuEntry[] {
  const chosen = ids.map((id) => c.sessions.find((s) => s.id === id)).filter((s): s is SidebarSession => !!s);
  const one = chosen.length === 1 ? chosen[0] : null;
  const out: MenuEntry[] = [];
  const a = c.actions;
  const times = [...new Set(ids.map((id) => c.reminders?.get(id)).filter((t): t is number => t !== undefined))];
  if (times.length) {
    out.push({ kind: "item", label: "Cancel reminder", description: times.length === 1 ? formatReminderTime(times[0]) : "Multiple reminder times", run: () => c.reminderActions?.cancel(ids) });
  }
  out.push({
    kind: "item",
    label: "Remind me",
    disabled: !c.reminderActions,
    submenu: reminderPresetItems().map((p) => ({
      kind: "item" as const,
      label: p.label,
      disabled: p.disabled,
      run: () => {
        const at = reminderPresetTime(p.id);
        if (at === undefined || !c.reminderActions) return;
        c.showReminders?.();
        c.reminderActions.schedule(ids, at);
      },
    })),
  });
  out.push({ kind: "sep" });
  if (a.pinSessions) {
    const all = chosen.every((s) => s.pinned);
    out.push({ kind: "item", label: all ? "Unpin" : "Pin", run: () => c.pin(ids, !all) });
  }
  if (one && a.renameSession) out.push({ kind: "item", label: "Rename", shortcut: "F2", run: () => c.rename(one.id) });
  if (one && a.openSessionOverview) {
    const open = a.openSessionOverview;
    out.push({ kind: "item", label: "Open Session overview", description: "Label, summary, bookmarks and files", run: () => void open(one.id) });
  }
  if (one && a.linkWorkItem && c.link) {
    const link = c.link;
    out.push({ kind: "item", label: one.linkedWorkItem ? "Edit GitHub issue or PR link…" : "Link GitHub issue or PR…", run: () => link(one.id) });
  }
  if (one) {
    out.push({
      kind: "item",
      label: "Copy session ID",
      submenu: [
        { kind: "item", label: "Harness session ID", disabled: !one.providerSessionId, run: () => copyText(one.providerSessionId ?? "") },
        { kind: "item", label: "Orvex session ID", run: () => copyText(one.id) },
      ],
    });
  }
  out.push({ kind: "sep" });
  out.push(newFolderEntry(ids, c.changeFolders, c.renameFolder));
  if (c.folders.length) {
    out.push({ kind: "sep" });
    for (const f of c.folders) {
      out.push({
        kind: "item",
        label: `Add to ${f.name}`,
        checked: ids.every((id) => f.sessionIds.includes(id)),
        run: () => c.changeFolders((l) => setFolderCollapsed(ids.reduce((acc, id) => addToFolder(acc, f.id, id), l), f.id, false)),
      });
    }
  }
  const inFolder = ids.filter((id) => folderOf(c.folders, id));
  if (inFolder.length) {
    out.push({ kind: "item", label: ids.length > 1 ? "Remove from folders" : "Remove from folder", run: () => c.changeFolders((l) => inFolder.reduce((acc, id) => removeFromFolder(acc, id), l)) });
  }
  if (a.archiveSessions) {
    const all = chosen.every((s) => s.archived);
    out.push({ kind: "sep" }, { kind: "item", label: all ? "Unarchive" : "Archive", run: () => c.archive(ids, !all) });
  }
  if (a.deleteSessions) out.push({ kind: "item", label: "Delete", shortcut: "⌫", danger: true, run: () => c.deleteIds(ids) });
  return out;
}



