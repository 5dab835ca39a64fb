// The tab strip of an editor pane: each entry's icon, label, tooltip, unsaved
// dot and problem count, closing by its button or a middle click, the tab
// menu with the file actions of plain files, reordering by dragging a tab,
// pinning by a double click, and the handle the whole pane drags by.

import { useContext, useEffect, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from "react";
import { ContextMenu, FileIcon, openPathWithDefaultApp, revealPath, type MenuEntry } from "../../files";
import { useAnimatedReorder } from "../../lib/drag";
import { FileDiff, GripVertical, Terminal, X } from "../../lib/icons";
import { isMac } from "../../lib/platform";
import { relativePath, samePath } from "../../lib/paths";
import { FileActionErrorToast } from "../../search";
import type { EditorPane, PaneFile } from "../../workspace";
import { WindowActionsContext } from "../windowActions";
import { entryKind, entryLabel, entryTooltip } from "../../workspace";

const REVEAL_LABEL = isMac ? "Reveal in Finder" : "Open Containing Folder";

/** The tab menu of an entry: the file actions for plain files, closing for all. */
export function entryMenu(entry: PaneFile, tabCount: number): MenuEntry[] {
  const close: MenuEntry[] = [
    { kind: "item", id: "close", label: "Close" },
    { kind: "item", id: "close-others", label: "Close Others", disabled: tabCount <= 1 },
  ];
  if (entryKind(entry) !== "file") return close;
  return [
    { kind: "item", id: "open-default", label: "Open in Default App" },
    { kind: "item", id: "reveal", label: REVEAL_LABEL },
    { kind: "sep" },
    { kind: "item", id: "copy-path", label: "Copy Path" },
    { kind: "item", id: "copy-relative-path", label: "Copy Relative Path" },
    { kind: "item", id: "copy-name", label: "Copy File Name" },
    { kind: "sep" },
    ...close,
  ];
}

const finalName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

function EntryIcon({ entry }: { entry: PaneFile }) {
  switch (entryKind(entry)) {
    case "release notes":
      return <FileIcon name="CHANGELOG.md" size={14} />;
    case "task":
      return <FileIcon name="task.md" size={14} />;
    case "plan":
      return <FileIcon name="plan.md" size={14} />;
    case "terminal":
      return <Terminal size={13} aria-hidden />;
    case "file":
      return <FileIcon name={finalName(entry.path)} size={14} />;
    case "agent":
      return <FileIcon name="agent" size={14} />;
    default:
      return <FileDiff size={13} aria-hidden />;
  }
}

const noProblems: ReadonlyMap<string, number> = new Map();
const noSubscription = () => () => undefined;

export interface EntryTabsProps {
  pane: EditorPane;
  activeId: string | undefined;
  dirtyFileIds: ReadonlySet<string>;
  onSelect(entryId: string): void;
  onClose(entryId: string): void;
  /** Present when the pane can be dragged: pressed on the handle before the tabs or the empty space after them. */
  onPaneDragStart?: (e: ReactPointerEvent) => void;
}

export function EntryTabs({ pane, activeId, dirtyFileIds, onSelect, onClose, onPaneDragStart }: EntryTabsProps) {
  const root = useContext(WindowActionsContext);
  const store = root?.store;
  const problems = useSyncExternalStore(store?.subscribe ?? noSubscription, () => store?.get().problemCounts ?? noProblems);
  const [menu, setMenu] = useState<{ x: number; y: number; entry: PaneFile } | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const reorder = useAnimatedReorder(
    pane.files.map((f) => f.id),
    (next) => root?.tabs.reorderEntries(pane.id, next),
    "x",
  );

  useEffect(() => {
    if (reorder.draggingId) return;
    strip.current?.querySelector<HTMLElement>("[data-active]")?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [activeId]);

  const run = async (id: string, entry: PaneFile) => {
    setMenu(null);
    try {
      switch (id) {
        case "open-default":
          return await openPathWithDefaultApp(entry.path);
        case "reveal":
          return await revealPath(entry.path);
        case "copy-path":
          return await navigator.clipboard.writeText(entry.path);
        case "copy-relative-path":
          return await navigator.clipboard.writeText(samePath(entry.path, entry.cwd) ? finalName(entry.path) : relativePath(entry.path, entry.cwd));
        case "copy-name":
          return await navigator.clipboard.writeText(finalName(entry.path));
        case "close":
          return onClose(entry.id);
        case "close-others":
          return await root?.tabs.closeOtherEntries(pane.id, entry.id);
      }
    } catch (error) {
      const text = error instanceof Error ? error.message : String(error);
      console.error("file tab action failed", error);
      setFailure(`Could not ${id === "open-default" ? "open the file in its default app" : "complete the file action"}: ${text}`);
    }
  };

  return (
    <div
      ref={strip}
      className="editor-pane-tabs"
      role="tablist"
      aria-label="Open files"
      data-pane-draggable={onPaneDragStart ? "" : undefined}
      onPointerDown={(e) => {
        if (!(e.target as Element).closest("[data-entry-tab]")) onPaneDragStart?.(e);
      }}
    >
      {onPaneDragStart && (
        <span className="editor-pane-drag-handle" title="Drag to reorder pane" aria-hidden>
          <GripVertical size={12} />
        </span>
      )}
      {pane.files.map((f) => {
        const label = entryLabel(f);
        const count = problems.get(f.id) ?? 0;
        const tooltip = entryTooltip(f) + (count > 0 ? ` — ${count} ${count === 1 ? "problem" : "problems"}` : "");
        return (
          <div
            key={f.id}
            role="tab"
            aria-selected={f.id === activeId}
            className="editor-pane-tab reorder-item"
            title={tooltip}
            data-entry-tab={f.id}
            data-active={f.id === activeId || undefined}
            data-preview={f.preview || undefined}
            data-problems={count > 0 || undefined}
            ref={(el) => reorder.setItemRef(f.id, el)}
            data-dragging={reorder.draggingId === f.id || undefined}
            onPointerDown={(e) => {
              if (e.button !== 0 || (e.target as Element).closest("[data-no-drag]")) return;
              // Pressing a tab selects it and may start its reorder; the pane's own drag starts elsewhere.
              e.stopPropagation();
              onSelect(f.id);
              reorder.onItemPointerDown(f.id, e.nativeEvent);
            }}
            onClick={() => !reorder.consumeClick() && onSelect(f.id)}
            onDoubleClick={(e) => {
              if ((e.target as Element).closest("[data-no-drag]")) return;
              root?.tabs.pinEntryEverywhere(f.id);
            }}
            onAuxClick={(e) => {
              if (e.button !== 1) return;
              e.preventDefault();
              onClose(f.id);
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              onSelect(f.id);
              setMenu({ x: e.clientX, y: e.clientY, entry: f });
            }}
          >
            <EntryIcon entry={f} />
            <span className="editor-pane-tab-label">{label}</span>
            {dirtyFileIds.has(f.id) && <span className="title-tab-dirty" title="Unsaved changes" aria-label="Unsaved changes" />}
            <button
              type="button"
              className="editor-pane-tab-close"
              aria-label={`Close ${label}`}
              data-no-drag
              onClick={(e) => {
                e.stopPropagation();
                onClose(f.id);
              }}
            >
              <X size={10} />
            </button>
          </div>
        );
      })}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={entryMenu(menu.entry, pane.files.length)} ariaLabel="File tab actions" onPick={(id) => void run(id, menu.entry)} onClose={() => setMenu(null)} />}
      {failure && <FileActionErrorToast message={failure} onDismiss={() => setFailure(null)} />}
    </div>
  );
}
