// The main area with the project's terminal dock on one side: the grid's
// tracks follow the dock's side and size, painted straight into the grid
// while its edge is dragged and committed on release. In the inset layout the
// dock's track moves open and closed while the same project stays shown.

import { useRef, type CSSProperties, type ReactNode } from "react";
import { samePath } from "../../lib/paths";
import { dockGridLayout, TerminalDockView, type TerminalDock } from "../../terminal";
import type { ProjectActions } from "../projectActions";
import type { WorkspaceStore } from "../../workspace";
import { useWorkspace } from "../../workspace";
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

/** `elsewhere`: another view (Focus) draws the project's dock now, so this one leaves it out. */
export function DockArea({ store, dock: actions, inset = false, elsewhere = false, children }: { store: WorkspaceStore; dock: ProjectActions["dock"]; inset?: boolean; elsewhere?: boolean; children: ReactNode }) {
  const grid = useRef<HTMLDivElement | null>(null);
  const projectCwd = useWorkspace(store, (s) => s.projectCwd);
  const docks = useWorkspace(store, (s) => s.docks);
  const focused = useWorkspace(store, (s) => s.dockFocused);
  const dock = elsewhere ? null : (docks.find((d) => samePath(d.projectPath, projectCwd)) ?? null);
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
            <ProjectTerminalDock
              dock={shown}
              focused={focused}
              actions={actions}
              onSizePaint={(size) => {
                const el = grid.current;
                if (!el) return;
                Object.assign(el.style, dockGridLayout(shown.side, size));
                const content = el.querySelector<HTMLElement>(".workspace-dock-content");
                content?.style.setProperty(shown.side === "top" || shown.side === "bottom" ? "height" : "width", `${size}px`);
              }}
            />
          </div>
        </div>
      )}
    </div>
  );
}

function ProjectTerminalDock({ dock, focused, actions, onSizePaint }: { dock: TerminalDock; focused: boolean; actions: ProjectActions["dock"]; onSizePaint(size: number): void }) {
  return (
    <TerminalDockView
      dock={dock}
      focused={focused}
      onFocus={actions.focus}
      onHide={actions.hide}
      onSideChange={actions.setSide}
      onSizePaint={onSizePaint}
      onSizeCommit={actions.setSize}
      onAddTerminal={actions.add}
      onSelect={actions.select}
      onClose={(id) => void actions.close(id)}
      onCloseOthers={(id) => void actions.closeOthers(id)}
      onReorder={actions.reorder}
      onTerminalMetaChange={actions.meta}
    />
  );
}

/** The project folder's open dock as a panel of its own size, for views that place it themselves (Focus). */
export function ProjectDockPanel({ store, dock: actions }: { store: WorkspaceStore; dock: ProjectActions["dock"] }) {
  const box = useRef<HTMLDivElement | null>(null);
  const projectCwd = useWorkspace(store, (s) => s.projectCwd);
  const docks = useWorkspace(store, (s) => s.docks);
  const focused = useWorkspace(store, (s) => s.dockFocused);
  const dock = docks.find((d) => samePath(d.projectPath, projectCwd)) ?? null;
  if (!dock?.open) return null;
  return (
    <div ref={box} className="project-dock-panel" data-dock-side="bottom" style={{ height: dock.size, display: "flex", flexDirection: "column", minHeight: 0, flex: "none" }}>
      <ProjectTerminalDock dock={dock} focused={focused} actions={actions} onSizePaint={(size) => box.current?.style.setProperty("height", `${size}px`)} />
    </div>
  );
}
