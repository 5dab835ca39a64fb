// The main area with the project's terminal dock on one side: the grid's
// tracks follow the dock's side and size, painted straight into the grid
// while its edge is dragged and committed on release.

import { useRef, type ReactNode } from "react";
import { samePath } from "../../lib/paths";
import {
  addDockTerminal,
  terminalEntry,
  closeDockTerminal,
  closeOtherDockTerminals,
  closeTerminalSessions,
  currentWindowSize,
  dockGridLayout,
  reorderDockTerminals,
  requestTerminalStart,
  selectDockTerminal,
  setDockOpen,
  setDockSide,
  setDockSize,
  TerminalDockView,
  updateDockTerminalMeta,
  type TerminalDock,
} from "../../terminal";
import type { WorkspaceStore } from "../state";
import { useWorkspace } from "../state";

function showActive(dock: TerminalDock | null): void {
  if (dock?.open) requestTerminalStart(dock.pane.activeFileId);
}

export function DockArea({ store, children }: { store: WorkspaceStore; children: ReactNode }) {
  const grid = useRef<HTMLDivElement | null>(null);
  const projectCwd = useWorkspace(store, (s) => s.projectCwd);
  const docks = useWorkspace(store, (s) => s.docks);
  const focused = useWorkspace(store, (s) => s.dockFocused);
  const dock = docks.find((d) => samePath(d.projectPath, projectCwd)) ?? null;
  const shown = dock?.open ? dock : null;
  const layout = dockGridLayout(shown ? shown.side : null, shown?.size ?? 0);

  const replace = (next: TerminalDock | null) => {
    const current = store.get().docks;
    const index = current.findIndex((d) => samePath(d.projectPath, projectCwd));
    if (index < 0) return;
    const list = next ? current.map((d, i) => (i === index ? next : d)) : current.filter((_, i) => i !== index);
    store.set({ docks: list, ...(next && next.side !== current[index].side ? { lastDockSide: next.side } : {}) });
  };
  const latest = () => store.get().docks.find((d) => samePath(d.projectPath, projectCwd)) ?? null;
  const close = async (ids: string[], keep?: string) => {
    const d = latest();
    if (!d) return;
    const entries = d.pane.files.filter((f) => ids.includes(f.id));
    if (!(await closeTerminalSessions(entries))) return;
    const now = latest();
    if (!now) return;
    const next = keep ? closeOtherDockTerminals(now, keep) : closeDockTerminal(now, ids[0]);
    replace(next);
    showActive(next);
  };

  return (
    <div ref={grid} className="workspace-dock-grid" style={{ display: "grid", ...layout }}>
      <div className="workspace-main" data-workspace-main style={{ gridArea: "main" }}>
        {children}
      </div>
      {shown && (
        <div className="workspace-dock" style={{ gridArea: "dock", minWidth: 0, minHeight: 0 }}>
          <TerminalDockView
            dock={shown}
            focused={focused}
            onFocus={() => store.set({ dockFocused: true })}
            onHide={() => replace(setDockOpen(shown, false))}
            onSideChange={(side) => replace(setDockSide(shown, side, currentWindowSize()))}
            onSizePaint={(size) => {
              const el = grid.current;
              if (!el) return;
              Object.assign(el.style, dockGridLayout(shown.side, size));
            }}
            onSizeCommit={(size) => replace(setDockSize(shown, size, currentWindowSize()))}
            onAddTerminal={() => {
              const d = latest();
              if (!d) return;
              const next = addDockTerminal(d, terminalEntry(d.projectPath));
              replace(next);
              showActive(next);
            }}
            onSelect={(id) => {
              const d = latest();
              if (!d) return;
              const next = selectDockTerminal(d, id);
              replace(next);
              showActive(next);
            }}
            onClose={(id) => void close([id])}
            onCloseOthers={(id) => void close((latest()?.pane.files ?? []).filter((f) => f.id !== id).map((f) => f.id), id)}
            onReorder={(from, to) => {
              const d = latest();
              if (d) replace(reorderDockTerminals(d, from, to));
            }}
            onTerminalMetaChange={(id, meta) => {
              const d = latest();
              if (!d) return;
              const [next] = updateDockTerminalMeta([d], id, meta);
              replace(next);
            }}
          />
        </div>
      )}
    </div>
  );
}
