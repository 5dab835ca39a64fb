// The main area with the project's terminal dock on one side: the grid's
// tracks follow the dock's side and size, painted straight into the grid
// while its edge is dragged and committed on release.

import { useRef, type ReactNode } from "react";
import { samePath } from "../../lib/paths";
import { dockGridLayout, TerminalDockView } from "../../terminal";
import type { ProjectActions } from "../projectActions";
import type { WorkspaceStore } from "../state";
import { useWorkspace } from "../state";

export function DockArea({ store, dock: actions, children }: { store: WorkspaceStore; dock: ProjectActions["dock"]; children: ReactNode }) {
  const grid = useRef<HTMLDivElement | null>(null);
  const projectCwd = useWorkspace(store, (s) => s.projectCwd);
  const docks = useWorkspace(store, (s) => s.docks);
  const focused = useWorkspace(store, (s) => s.dockFocused);
  const dock = docks.find((d) => samePath(d.projectPath, projectCwd)) ?? null;
  const shown = dock?.open ? dock : null;
  const layout = dockGridLayout(shown ? shown.side : null, shown?.size ?? 0);

  return (
    <div ref={grid} className="workspace-dock-grid" style={{ display: "grid", ...layout }}>
      <div className="workspace-main" data-workspace-main style={{ gridArea: "main" }}>
        {children}
      </div>
      {shown && (
        <div className="workspace-dock" style={{ gridArea: "dock", minWidth: 0, minHeight: 0, display: "flex", flexDirection: "column" }}>
          <TerminalDockView
            dock={shown}
            focused={focused}
            onFocus={actions.focus}
            onHide={actions.hide}
            onSideChange={actions.setSide}
            onSizePaint={(size) => {
              const el = grid.current;
              if (!el) return;
              Object.assign(el.style, dockGridLayout(shown.side, size));
            }}
            onSizeCommit={actions.setSize}
            onAddTerminal={actions.add}
            onSelect={actions.select}
            onClose={(id) => void actions.close(id)}
            onCloseOthers={(id) => void actions.closeOthers(id)}
            onReorder={actions.reorder}
            onTerminalMetaChange={actions.meta}
          />
        </div>
      )}
    </div>
  );
}
