// The main area with the project's terminal dock on one side: the grid's
// tracks follow the dock's side and size, painted straight into the grid
// while its edge is dragged and committed on release. In the inset layout the
// dock's track moves open and closed while the same project stays shown.

import { useRef, type CSSProperties, type ReactNode } from "react";
import { samePath } from "../../lib/paths";
import { dockGridLayout, TerminalDockView, type TerminalDock } from "../../terminal";
import type { ProjectActions } from "../projectActions";
import type { WorkspaceStore } from "../state";
import { useWorkspace } from "../state";
import { useTrackMotion } from "./trackMotion";

/** While the track moves, the dock's content keeps its full size against the main area. */
function pinnedContent(dock: TerminalDock): CSSProperties {
  const vertical = dock.side === "top" || dock.side === "bottom";
  return {
    flex: "0 0 auto",
    [vertical ? "height" : "width"]: `${dock.size}px`,
    [vertical ? "width" : "height"]: "100%",
    alignSelf: dock.side === "top" || dock.side === "left" ? "flex-end" : "flex-start",
  };
}

export function DockArea({ store, dock: actions, inset = false, children }: { store: WorkspaceStore; dock: ProjectActions["dock"]; inset?: boolean; children: ReactNode }) {
  const grid = useRef<HTMLDivElement | null>(null);
  const projectCwd = useWorkspace(store, (s) => s.projectCwd);
  const docks = useWorkspace(store, (s) => s.docks);
  const focused = useWorkspace(store, (s) => s.dockFocused);
  const dock = docks.find((d) => samePath(d.projectPath, projectCwd)) ?? null;
  const lastDock = useRef<TerminalDock | null>(dock);
  if (dock) lastDock.current = dock;
  const open = !!dock?.open;
  const drawn = useTrackMotion({
    open,
    size: dock?.size ?? 0,
    animate: inset,
    resetKey: projectCwd,
    paint: (size) => {
      const el = grid.current;
      const d = lastDock.current;
      if (!el) return;
      el.toggleAttribute("data-dock-moving", size !== null);
      Object.assign(el.style, size === null ? dockGridLayout(open && d ? d.side : null, d?.size ?? 0) : dockGridLayout(d?.side ?? "bottom", size));
    },
  });
  const shown = drawn ? (dock ?? lastDock.current) : null;
  const layout = dockGridLayout(shown ? shown.side : null, shown?.size ?? 0);

  return (
    <div ref={grid} className="workspace-dock-grid" style={{ display: "grid", ...layout }}>
      <div className="workspace-main" data-workspace-main style={{ gridArea: "main" }}>
        {children}
      </div>
      {shown && (
        <div
          className="workspace-dock"
          data-dock-side={shown.side}
          inert={!open || undefined}
          style={{ gridArea: "dock", minWidth: 0, minHeight: 0, display: "flex", flexDirection: shown.side === "left" || shown.side === "right" ? "row" : "column", overflow: "hidden" }}
        >
          <div className="workspace-dock-content" style={{ ...pinnedContent(shown), display: "flex", flexDirection: "column", minWidth: 0, minHeight: 0 }}>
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
                const content = el.querySelector<HTMLElement>(".workspace-dock-content");
                content?.style.setProperty(shown.side === "top" || shown.side === "bottom" ? "height" : "width", `${size}px`);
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
        </div>
      )}
    </div>
  );
}
