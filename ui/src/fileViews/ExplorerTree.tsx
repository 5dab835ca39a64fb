// The file explorer: the project folder as a tree in which the user opens,
// creates, renames, moves, copies, duplicates, deletes and reveals files and
// folders, with its menu, keys, inline name inputs, clipboard and drops.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { clipboardFilePaths, ContextMenu, copyPath, createPath, deletePath, FileIcon, movePath, renamePath, revealPath, useFileDrag, type FolderEntry, type MenuEntry } from "../files";
import { confirmDialog } from "../lib/dialog";
import { FilePlus, FolderPlus, FoldVertical, Search } from "../lib/icons";
import { isWindowsAbsolutePath, joinPath, parentPath, pathKey, relativePath, samePath } from "../lib/paths";
import { isMac, primaryModText } from "../lib/platform";
import { prefs } from "../lib/preferences";
import { usePreferenceValue } from "../lib/preferences/usePreferenceValue";
import { GROUP_COLOURS, groupColorStyle, repoColorModePref } from "../projects";
import {
  cachedListing,
  copyList,
  dropListings,
  expandedOf,
  foldersOnTheWay,
  isKnownFolder,
  loadListing,
  onListingsRefreshed,
  PASTE_INTO_ITSELF,
  pastesIntoItself,
  rebaseOne,
  rebaseSet,
  REMOTE_REFRESH_MS,
  requestRefresh,
  selectedOf,
  setExpanded,
  setSelected,
  targetFolder,
} from "./explorer";
import { checkName, cleanName, TypeAhead, type NameCheck } from "./names";
import { baseNameOf } from "./text";

export type GitFileStatus = "modified" | "added" | "untracked" | "deleted";

export interface ExplorerTreeProps {
  cwd: string;
  rootLabel?: string;
  compactHeader?: boolean;
  onOpenFile(path: string, options: { exact: true; pin: boolean; altKey: boolean }): void;
  onOpenTerminal?(folder: string): void;
  onFileMoved?(from: string, to: string): void;
  onFileDeleted?(path: string): void;
  onSearch?(): void;
  /** Git states by path relative to the root ("/" separators), folders carrying the strongest below them. */
  gitStatuses?: ReadonlyMap<string, GitFileStatus>;
  /** The project's nested repositories. */
  nestedRepos?: readonly { path: string }[];
  /** Sends files to the phone; its failure text is shown as the error line. */
  onSendToPhone?(paths: string[]): Promise<unknown>;
}

interface Row {
  path: string;
  name: string;
  isDir: boolean;
  depth: number;
  ignored: boolean;
  root?: boolean;
  /** The place of a pending creation row. */
  creation?: boolean;
}

type Pending = { kind: "create"; id: number; parent: string; isDir: boolean } | { kind: "rename"; path: string; isDir: boolean };

const REVEAL_LABEL = isMac ? "Reveal in Finder" : "Open Containing Folder";
const MOD = primaryModText;

function copyText(text: string): void {
  const fallback = () => {
    const area = document.createElement("textarea");
    area.value = text;
    area.style.cssText = "position:fixed;opacity:0;pointer-events:none";
    document.body.appendChild(area);
    area.select();
    document.execCommand("copy");
    area.remove();
  };
  if (navigator.clipboard?.writeText) navigator.clipboard.writeText(text).catch(fallback);
  else fallback();
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The paths of a drop from outside: the URI list's file addresses. */
function droppedPaths(data: DataTransfer): string[] {
  const list = data.getData("text/uri-list");
  return list
    .split(/\r?\n/)
    .filter((line) => line.startsWith("file://"))
    .map((line) => decodeURIComponent(new URL(line).pathname));
}

function NameInput({ initial, siblings, isFile, onCommit, onCancel, depth }: { initial: string; siblings: readonly string[]; isFile: boolean; depth: number; onCommit(text: string): Promise<string | null>; onCancel(): void }) {
  const [text, setText] = useState(initial);
  const [entered, setEntered] = useState(false);
  const [busy, setBusy] = useState(false);
  const [coreError, setCoreError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    el.focus();
    const dot = initial.lastIndexOf(".");
    if (isFile && dot > 0) el.setSelectionRange(0, dot);
    else el.select();
  }, [initial, isFile]);
  const check: NameCheck | null = checkName(text, siblings);
  const shown = coreError ? { kind: "error" as const, text: coreError } : check && (check.kind === "warning" || (check.empty ? entered : text !== "")) ? check : null;
  const commit = async () => {
    if (done.current || busy) return;
    if (check?.kind === "error") return;
    setBusy(true);
    const error = await onCommit(text);
    setBusy(false);
    if (error) setCoreError(error);
    else done.current = true;
  };
  const pieces = cleanName(text).split(/[\\/]/).filter(Boolean);
  const renderText = (n: NameCheck | { kind: "error"; text: string; name?: string }) => {
    if (!("name" in n) || !n.name) return n.text;
    const at = n.text.indexOf(n.name);
    return (
      <>
        {n.text.slice(0, at)}
        <b>{n.name}</b>
        {n.text.slice(at + n.name.length)}
      </>
    );
  };
  return (
    <div className="explorer-row explorer-name-row" style={{ paddingLeft: 8 + depth * 12 }}>
      <FileIcon name={pieces.at(-1) ?? ""} isDir={!isFile} size={16} />
      <div className="explorer-name-box">
        <input
          ref={input}
          className="explorer-name-input"
          value={text}
          disabled={busy}
          aria-label="Type file name. Press Enter to confirm or Escape to cancel."
          data-invalid={shown?.kind === "error" || undefined}
          onChange={(e) => {
            setText(e.target.value);
            setCoreError(null);
          }}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") {
              e.preventDefault();
              setEntered(true);
              void commit();
            } else if (e.key === "Escape") {
              e.preventDefault();
              done.current = true;
              onCancel();
            }
          }}
          onBlur={() => {
            if (done.current || busy) return;
            if (check?.kind === "error" || coreError) {
              done.current = true;
              onCancel();
            } else void commit();
          }}
        />
        {shown && (
          <div className="explorer-name-message" data-kind={shown.kind} role={shown.kind === "error" ? "alert" : "status"}>
            {renderText(shown)}
          </div>
        )}
      </div>
    </div>
  );
}

const TreeRow = memo(function TreeRow(props: {
  row: Row;
  selected: boolean;
  expanded: boolean;
  cut: boolean;
  dropTarget: boolean;
  status?: GitFileStatus;
  label?: string;
  /** The colouring of a nested repository's top-level row. */
  tint?: Record<string, string>;
  onPress(row: Row, e: React.MouseEvent): void;
  onDouble(row: Row): void;
  onMenu(row: Row, e: React.MouseEvent): void;
}) {
  const { row } = props;
  const drag = useFileDrag({ path: row.path, name: row.name, disabled: row.isDir || !!row.root });
  return (
    <div
      role="treeitem"
      aria-selected={props.selected}
      aria-expanded={row.isDir ? props.expanded : undefined}
      aria-level={row.depth + 1}
      className="explorer-row"
      data-explorer-path={row.path}
      data-root={row.root || undefined}
      data-selected={props.selected || undefined}
      data-ignored={row.ignored || undefined}
      data-cut={props.cut || undefined}
      data-drop-target={props.dropTarget || undefined}
      data-git={props.status}
      title={row.path}
      data-nested-repo={props.tint ? true : undefined}
      style={{ paddingLeft: 8 + row.depth * 12, ...props.tint }}
      onPointerDown={drag.onPointerDown}
      onClickCapture={drag.onClickCapture}
      onClick={(e) => props.onPress(row, e)}
      onDoubleClick={() => props.onDouble(row)}
      onContextMenu={(e) => props.onMenu(row, e)}
    >
      {row.root ? null : <FileIcon name={row.name} isDir={row.isDir} isOpen={props.expanded} size={16} />}
      <span className="explorer-row-name">{row.root ? (props.label ?? row.name).toUpperCase() : row.name}</span>
    </div>
  );
});

/**
 * The colouring of each nested repository's top-level row, by path key: each
 * takes the next colour of the project palette, its first colour skipped.
 */
export function nestedRepoTints(root: string, repos: readonly { path: string }[], mode: Parameters<typeof groupColorStyle>[0]): Map<string, Record<string, string>> {
  const tints = new Map<string, Record<string, string>>();
  if (mode === "off") return tints;
  repos.forEach((repo, i) => {
    const path = repo.path.startsWith("/") || isWindowsAbsolutePath(repo.path) ? repo.path : joinPath(root, repo.path);
    tints.set(pathKey(path), groupColorStyle(mode, GROUP_COLOURS[(i + 1) % GROUP_COLOURS.length]));
  });
  return tints;
}

export function ExplorerTree(props: ExplorerTreeProps) {
  const root = props.cwd;
  const rootLabel = props.rootLabel ?? baseNameOf(root);
  const [expanded, setExpandedState] = useState<Set<string>>(() => expandedOf(root));
  const [selected, setSelectedState] = useState<string | null>(() => selectedOf(root));
  const [reload, setReload] = useState(0);
  const [loading, setLoading] = useState<ReadonlySet<string>>(new Set());
  const [failures, setFailures] = useState<ReadonlyMap<string, string>>(new Map());
  const [pending, setPending] = useState<Pending | null>(null);
  const [clipboard, setClipboard] = useState<{ mode: "cut" | "copy"; path: string; isDir: boolean } | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; target: Row } | null>(null);
  const [dropFolder, setDropFolder] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [showIgnored, setShowIgnored] = useState(() => prefs.showExcludedFiles.load());
  const tree = useRef<HTMLDivElement>(null);
  const typeAhead = useRef(new TypeAhead());
  const repoColorMode = usePreferenceValue(repoColorModePref);
  const repoTints = useMemo(() => nestedRepoTints(root, props.nestedRepos ?? [], repoColorMode), [root, props.nestedRepos, repoColorMode]);

  const updateExpanded = useCallback(
    (next: Set<string>) => {
      setExpanded(root, next);
      setExpandedState(next);
    },
    [root],
  );
  const select = useCallback(
    (path: string | null) => {
      setSelected(root, path);
      setSelectedState(path);
    },
    [root],
  );

  useEffect(() => prefs.showExcludedFiles.subscribe(setShowIgnored), []);
  useEffect(() => onListingsRefreshed(() => setReload((n) => n + 1)), []);
  useEffect(() => {
    if (!root.startsWith("remote://")) return;
    const timer = setInterval(() => document.visibilityState === "visible" && requestRefresh(), REMOTE_REFRESH_MS);
    return () => clearInterval(timer);
  }, [root]);

  /** Loads the listings of expanded folders that the cache lacks. */
  const ensure = useCallback(async (folder: string, force = false) => {
    if (!force && cachedListing(folder)) return;
    setLoading((s) => new Set(s).add(folder));
    try {
      await loadListing(folder);
      setFailures((m) => {
        if (!m.has(folder)) return m;
        const next = new Map(m);
        next.delete(folder);
        return next;
      });
    } catch (e) {
      setFailures((m) => new Map(m).set(folder, messageOf(e)));
    } finally {
      setLoading((s) => {
        const next = new Set(s);
        next.delete(folder);
        return next;
      });
      setReload((n) => n + 1);
    }
  }, []);

  useEffect(() => {
    for (const folder of expanded) if (!cachedListing(folder) && !loading.has(folder) && !failures.has(folder)) void ensure(folder);
  }, [expanded, ensure, loading, failures, reload]);

  const allRows = useMemo(() => {
    const out: Row[] = [{ path: root, name: baseNameOf(root), isDir: true, depth: 0, ignored: false, root: true }];
    const creating = pending?.kind === "create" ? pending : null;
    const mark = (folder: string, depth: number, isDir: boolean) => {
      if (creating && creating.isDir === isDir && samePath(creating.parent, folder)) out.push({ path: folder, name: "", isDir, depth, ignored: false, creation: true });
    };
    const walk = (folder: string, depth: number) => {
      const entries = (cachedListing(folder) ?? []).filter((e) => showIgnored || !e.ignored);
      mark(folder, depth, true);
      for (const entry of entries.filter((e) => e.isDir)) {
        out.push({ path: entry.path, name: entry.name, isDir: true, depth, ignored: entry.ignored });
        if (expanded.has(entry.path)) walk(entry.path, depth + 1);
      }
      mark(folder, depth, false);
      for (const entry of entries.filter((e) => !e.isDir)) out.push({ path: entry.path, name: entry.name, isDir: false, depth, ignored: entry.ignored });
    };
    if (expanded.has(root)) walk(root, 1);
    return out;
    // The reload counter makes open folders take new listings.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [root, expanded, showIgnored, reload, pending]);
  const rows = useMemo(() => allRows.filter((r) => !r.creation), [allRows]);

  const siblingsOf = (folder: string, except?: string) => (cachedListing(folder) ?? []).map((e: FolderEntry) => e.name).filter((n) => n !== except);
  const statusOf = (path: string): GitFileStatus | undefined => (props.gitStatuses ? props.gitStatuses.get(relativePath(path, root)) : undefined);

  const toggle = (path: string) => {
    const next = new Set(expanded);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    updateExpanded(next);
  };
  const open = (row: Row, options: { pin?: boolean; altKey?: boolean } = {}) => {
    if (row.isDir) toggle(row.path);
    else props.onOpenFile(row.path, { exact: true, pin: !!options.pin, altKey: !!options.altKey });
  };

  const onPress = (row: Row, e: React.MouseEvent) => {
    setError(null);
    select(row.root ? root : row.path);
    open(row, { altKey: e.shiftKey || e.altKey });
  };

  // ---- actions ---------------------------------------------------------------

  const startCreate = (isDir: boolean, base: string | null) => {
    const parent = targetFolder(root, base);
    const next = new Set(expanded).add(parent).add(root);
    updateExpanded(next);
    void ensure(parent);
    setPending({ kind: "create", id: Date.now(), parent, isDir });
  };

  const expandAll = (folders: string[]) => {
    const next = new Set(expandedOf(root));
    for (const f of folders) next.add(f);
    updateExpanded(next);
  };

  const commitCreate = async (p: Extract<Pending, { kind: "create" }>, text: string): Promise<string | null> => {
    const isDir = p.isDir || /[\\/]$/.test(text);
    const name = cleanName(text);
    try {
      const made = await createPath(p.parent, name, isDir);
      const folders = foldersOnTheWay(p.parent, name);
      await Promise.all(folders.map((f) => ensure(f, true)));
      expandAll(isDir ? [...folders, made] : folders);
      setPending(null);
      select(made);
      if (!isDir) props.onOpenFile(made, { exact: true, pin: false, altKey: false });
      return null;
    } catch (e) {
      return messageOf(e);
    }
  };

  const commitRename = async (p: Extract<Pending, { kind: "rename" }>, text: string): Promise<string | null> => {
    const name = cleanName(text);
    const current = baseNameOf(p.path);
    if (!name || (name === current && !/[\\/]/.test(text))) {
      setPending(null);
      return null;
    }
    try {
      const moved = await renamePath(p.path, name);
      if (p.isDir) dropListings(p.path);
      const parent = parentPath(p.path);
      await Promise.all(foldersOnTheWay(parent, name).map((f) => ensure(f, true)));
      followMove(p.path, moved);
      setPending(null);
      return null;
    } catch (e) {
      return messageOf(e);
    }
  };

  const followMove = (from: string, to: string) => {
    updateExpanded(rebaseSet(expandedOf(root), from, to));
    select(rebaseOne(selectedOf(root), from, to));
    setClipboard((c) => (c ? { ...c, path: rebaseOne(c.path, from, to)! } : c));
    props.onFileMoved?.(from, to);
  };

  const remove = async (row: Row) => {
    if (row.root) return;
    const question = row.isDir ? `Delete folder “${row.name}” and everything inside it?` : `Delete “${row.name}”?`;
    if (!(await confirmDialog(question, "Delete"))) return;
    try {
      await deletePath(row.path);
      if (row.isDir) dropListings(row.path);
      await ensure(parentPath(row.path), true);
      const sel = selectedOf(root);
      if (sel && (samePath(sel, row.path) || sel.startsWith(row.path + "/"))) select(parentPath(row.path));
      setClipboard((c) => (c && (samePath(c.path, row.path) || c.path.startsWith(row.path + "/")) ? null : c));
      props.onFileDeleted?.(row.path);
    } catch (e) {
      setError(messageOf(e));
    }
  };

  const showCopies = async (target: string, made: string[]) => {
    await ensure(target, true);
    expandAll([target]);
    if (made.length) select(made[made.length - 1]);
  };

  const paste = async (base: string | null) => {
    const target = targetFolder(root, base);
    setError(null);
    if (!clipboard) {
      try {
        const paths = await clipboardFilePaths();
        const { made, error: failed } = await copyList(paths, target);
        await showCopies(target, made);
        if (failed) setError(failed);
      } catch (e) {
        setError(messageOf(e));
      }
      return;
    }
    if (pastesIntoItself(clipboard.path, clipboard.isDir, target)) {
      setError(PASTE_INTO_ITSELF);
      return;
    }
    try {
      if (clipboard.mode === "cut") {
        const from = clipboard.path;
        const moved = await movePath(from, target);
        if (clipboard.isDir) dropListings(from);
        const oldParent = parentPath(from);
        await ensure(oldParent, true);
        if (!samePath(oldParent, target)) await ensure(target, true);
        followMove(from, moved);
        setClipboard(null);
        expandAll([target]);
        select(moved);
      } else {
        const made = await copyPath(clipboard.path, target);
        await showCopies(target, [made]);
      }
    } catch (e) {
      setError(messageOf(e));
    }
  };

  const duplicate = async (row: Row) => {
    try {
      const made = await copyPath(row.path, parentPath(row.path));
      await ensure(parentPath(row.path), true);
      select(made);
    } catch (e) {
      setError(messageOf(e));
    }
  };

  const relativeOf = (path: string) => (samePath(path, root) ? baseNameOf(root) : relativePath(path, root));

  const runMenu = (id: string, row: Row) => {
    setMenu(null);
    setError(null);
    const base = row.root ? null : row.path;
    switch (id) {
      case "new-file":
        return startCreate(false, base);
      case "new-folder":
        return startCreate(true, base);
      case "cut":
      case "copy":
        return setClipboard({ mode: id, path: row.path, isDir: row.isDir });
      case "paste":
        return void paste(base);
      case "duplicate":
        return void duplicate(row);
      case "copy-path":
        return copyText(row.path);
      case "copy-relative-path":
        return copyText(relativeOf(row.path));
      case "rename":
        return setPending({ kind: "rename", path: row.path, isDir: row.isDir });
      case "delete":
        return void remove(row);
      case "open-terminal":
        return props.onOpenTerminal?.(row.isDir ? row.path : parentPath(row.path));
      case "reveal":
        return void revealPath(row.path).catch((e) => setError(messageOf(e)));
      case "send-phone":
        return void sendToPhone([row.path]).catch((e) => setError(messageOf(e)));
    }
  };

  const sendToPhone = async (paths: string[]) => {
    if (!props.onSendToPhone) throw new Error("Phone sharing is not available in this window.");
    await props.onSendToPhone(paths);
  };

  const menuItems = (row: Row): MenuEntry[] => {
    const isRoot = !!row.root;
    const target = targetFolder(root, isRoot ? null : row.path);
    const items: MenuEntry[] = [
      { kind: "item", id: "new-file", label: "New File" },
      { kind: "item", id: "new-folder", label: "New Folder" },
      { kind: "sep" },
      { kind: "item", id: "cut", label: "Cut", shortcut: `${MOD}X`, disabled: isRoot },
      { kind: "item", id: "copy", label: "Copy", shortcut: `${MOD}C`, disabled: isRoot },
      { kind: "item", id: "paste", label: "Paste", shortcut: `${MOD}V`, disabled: !!clipboard && pastesIntoItself(clipboard.path, clipboard.isDir, target) },
      { kind: "item", id: "duplicate", label: "Duplicate", disabled: isRoot },
      { kind: "sep" },
      { kind: "item", id: "copy-path", label: "Copy Path", shortcut: `${MOD}Shift+C` },
      { kind: "item", id: "copy-relative-path", label: "Copy Relative Path" },
      { kind: "sep" },
      { kind: "item", id: "rename", label: "Rename", shortcut: "F2", disabled: isRoot },
      { kind: "item", id: "delete", label: "Delete", shortcut: "⌫", danger: true, disabled: isRoot },
      { kind: "sep" },
    ];
    if (props.onOpenTerminal) items.push({ kind: "item", id: "open-terminal", label: "Open in Terminal" });
    items.push({ kind: "item", id: "reveal", label: REVEAL_LABEL });
    if (!row.isDir) items.push({ kind: "item", id: "send-phone", label: "Send to phone" });
    return items;
  };

  // ---- keys ------------------------------------------------------------------

  const onKeyDown = (e: React.KeyboardEvent) => {
    const target = e.target as HTMLElement;
    if (target.closest("input, textarea") || (target.closest("button") && !target.closest("[role='treeitem']"))) return;
    const index = Math.max(0, rows.findIndex((r) => selected !== null && samePath(r.path, selected)));
    const row = rows[index];
    const mod = (e.ctrlKey || e.metaKey) && !e.altKey;
    const letter = (e.key.length === 1 ? e.key : "").toLowerCase() || (e.code.startsWith("Key") ? e.code.slice(3).toLowerCase() : "");
    const move = (to: number) => {
      const next = rows[Math.max(0, Math.min(rows.length - 1, to))];
      select(next.root ? root : next.path);
      requestAnimationFrame(() => tree.current?.querySelector(`[data-selected]`)?.scrollIntoView({ block: "nearest" }));
    };
    const handled = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    if (mod && e.shiftKey && letter === "c") return handled(), copyText(row.path);
    if (mod && !e.shiftKey && (letter === "c" || letter === "x")) {
      handled();
      if (!row.root) setClipboard({ mode: letter === "c" ? "copy" : "cut", path: row.path, isDir: row.isDir });
      return;
    }
    if (mod && !e.shiftKey && letter === "v") return handled(), void paste(row.root ? null : row.path);
    if (e.metaKey && e.key === "ArrowDown") return handled(), open(row);
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    switch (e.key) {
      case "ArrowDown":
        return handled(), move(index + 1);
      case "ArrowUp":
        return handled(), move(index - 1);
      case "Home":
        return handled(), move(0);
      case "End":
        return handled(), move(rows.length - 1);
      case "PageDown":
      case "PageUp": {
        handled();
        const last = tree.current?.querySelector<HTMLElement>(".explorer-row:last-child");
        const page = Math.max(1, Math.floor((tree.current?.clientHeight ?? 0) / (last?.offsetHeight || 30)) - 1);
        return move(index + (e.key === "PageDown" ? page : -page));
      }
      case "ArrowRight":
        handled();
        if (row.isDir && !expanded.has(row.path)) return toggle(row.path);
        if (row.isDir && rows[index + 1]?.depth > row.depth) return move(index + 1);
        return;
      case "ArrowLeft": {
        handled();
        if (row.isDir && expanded.has(row.path) && !row.root) return toggle(row.path);
        if (row.root) return;
        const parent = parentPath(row.path);
        const at = rows.findIndex((r) => samePath(r.path, parent));
        return move(at >= 0 ? at : 0);
      }
      case "Enter":
      case " ":
        return handled(), open(row);
      case "F2":
        return handled(), !row.root && setPending({ kind: "rename", path: row.path, isDir: row.isDir });
      case "Delete":
      case "Backspace":
        return handled(), void remove(row);
      case "Escape":
        if (clipboard?.mode === "cut") return handled(), setClipboard(null);
        return;
    }
    if (e.key.length === 1 && e.key.trim() !== "") {
      const at = typeAhead.current.press(e.key, rows.map((r) => r.name), index, Date.now());
      if (at !== null) {
        handled();
        move(at);
      }
    }
  };

  // ---- drops from outside --------------------------------------------------------

  const folderUnder = (e: React.DragEvent): string => {
    const el = (e.target as Element).closest<HTMLElement>("[data-explorer-path]");
    return targetFolder(root, el?.dataset.explorerPath ?? null);
  };

  // ---- drawing ---------------------------------------------------------------

  const renaming = pending?.kind === "rename" ? pending : null;
  const openMenu = (r: Row, e: React.MouseEvent) => {
    e.preventDefault();
    setPending(null);
    if (!r.root) select(r.path);
    setMenu({ x: e.clientX, y: e.clientY, target: r });
  };
  const drawn: ReactNode[] = [];
  for (const row of allRows) {
    if (row.creation && pending?.kind === "create") {
      const creation = pending;
      drawn.push(
        <NameInput key={`create-${creation.id}`} initial="" siblings={siblingsOf(row.path)} isFile={!creation.isDir} depth={row.depth} onCommit={(text) => commitCreate(creation, text)} onCancel={() => setPending(null)} />,
      );
      continue;
    }
    if (renaming && samePath(renaming.path, row.path)) {
      drawn.push(
        <NameInput key={`rename-${row.path}`} initial={row.name} siblings={siblingsOf(parentPath(row.path), row.name)} isFile={!row.isDir} depth={row.depth} onCommit={(text) => commitRename(renaming, text)} onCancel={() => setPending(null)} />,
      );
      continue;
    }
    drawn.push(
      <TreeRow
        key={row.path}
        row={row}
        label={row.root ? rootLabel : undefined}
        selected={selected !== null && samePath(selected, row.path)}
        expanded={expanded.has(row.path)}
        cut={!row.root && clipboard?.mode === "cut" && samePath(clipboard.path, row.path)}
        dropTarget={dropFolder !== null && samePath(dropFolder, row.path)}
        status={row.root ? undefined : statusOf(row.path)}
        tint={row.depth === 1 ? repoTints.get(pathKey(row.path)) : undefined}
        onPress={onPress}
        onDouble={(r) => !r.isDir && open(r, { pin: true })}
        onMenu={openMenu}
      />,
    );
    if (row.isDir && expanded.has(row.path) && !row.root) {
      const pad = { paddingLeft: 20 + (row.depth + 1) * 12 };
      if (loading.has(row.path) && !cachedListing(row.path)) drawn.push(<div key={`loading-${row.path}`} className="explorer-note" style={pad}>…</div>);
      if (failures.has(row.path)) drawn.push(<div key={`error-${row.path}`} className="explorer-note" data-error style={pad}>{failures.get(row.path)}</div>);
    }
  }
  if (failures.has(root)) drawn.push(<div key="error-root" className="explorer-note" data-error>{failures.get(root)}</div>);

  return (
    <div className="explorer" data-explorer={root}>
      <div className="explorer-toolbar" role="toolbar" aria-label="Explorer" data-compact={props.compactHeader || undefined}>
        <span className="explorer-toolbar-title">Explorer</span>
        <button type="button" className="explorer-tool" title="New File" aria-label="New File" onClick={() => startCreate(false, selected)}>
          <FilePlus size={14} />
        </button>
        <button type="button" className="explorer-tool" title="New Folder" aria-label="New Folder" onClick={() => startCreate(true, selected)}>
          <FolderPlus size={14} />
        </button>
        <button type="button" className="explorer-tool" title="Collapse All" aria-label="Collapse All" onClick={() => updateExpanded(new Set([root]))}>
          <FoldVertical size={14} />
        </button>
        {props.onSearch && (
          <button type="button" className="explorer-tool" title={`Search in files (${MOD}Shift+F)`} aria-label="Search in files" onClick={props.onSearch}>
            <Search size={14} />
          </button>
        )}
      </div>
      {error && (
        <div className="explorer-error" role="alert">
          {error}
        </div>
      )}
      <div
        ref={tree}
        className="explorer-tree"
        role="tree"
        tabIndex={0}
        aria-label={`${rootLabel} files`}
        onKeyDown={onKeyDown}
        onScroll={() => menu && setMenu(null)}
        onContextMenu={(e) => {
          if ((e.target as Element).closest("[data-explorer-path]")) return;
          e.preventDefault();
          openMenu(rows[0], e);
        }}
        onDragOver={(e) => {
          if (!e.dataTransfer.types.includes("Files") && !e.dataTransfer.types.includes("text/uri-list")) return;
          e.preventDefault();
          setDropFolder(folderUnder(e));
        }}
        onDragLeave={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDropFolder(null);
        }}
        onDrop={(e) => {
          const paths = droppedPaths(e.dataTransfer);
          setDropFolder(null);
          if (paths.length === 0) return;
          e.preventDefault();
          const target = folderUnder(e);
          void copyList(paths, target).then(async ({ made, error: failed }) => {
            await showCopies(target, made);
            if (failed) setError(failed);
          });
        }}
      >
        {drawn}
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.target)} ariaLabel="Explorer actions" onPick={(id) => runMenu(id, menu.target)} onClose={() => setMenu(null)} />}
    </div>
  );
}

