// The inset layout's right panel: the project's Explorer, Changes and
// History under a reorderable tab list, resized by its left edge. Its width
// animates open and closed; a closing panel stays drawn until it ends.

import { ErrorBoundary } from "../../lib/ErrorBoundary";
import { useRef } from "react";
import { startEdgeResize, useAnimatedReorder } from "../../lib/drag";
import { FileScript, GitBranch, type IconComponent } from "../../lib/icons";
import type { RightPanelTab } from "../../lib/preferences";
import { clampRightPanelWidth, rightPanel, rightPanelTabs, rightPanelWidthLimits, shownRightPanelTab, useRightPanel } from "../../workspace";
import { reorderAmong } from "../../workspace";
import { projectPanelView, type SidePanelProps } from "../../workspace";
import { useTrackMotion } from "./trackMotion";

const LABELS: Record<RightPanelTab, string> = { files: "Explorer", changes: "Changes", graph: "History" };
const ICONS: Record<RightPanelTab, IconComponent> = { files: FileScript, changes: GitBranch, graph: GitBranch };

export interface RightPanelProps extends SidePanelProps {
  /** Where the panel may show (inset layout, a real project, nothing covering the panes). */
  offered: boolean;
  /** The folder Changes and History work on (a chosen worktree or repository of the project). */
  gitCwd: string;
}

export function RightPanel({ offered, cwd, gitCwd, openEntry }: RightPanelProps) {
  const open = useRightPanel((s) => s.open) && offered;
  const width = useRightPanel((s) => s.width);
  const stored = useRightPanel((s) => s.tab);
  const order = useRightPanel((s) => s.order);
  const panel = useRef<HTMLElement | null>(null);
  const shownWidth = clampRightPanelWidth(width, window.innerWidth);
  const drawn = useTrackMotion({
    open,
    size: shownWidth,
    animate: true,
    paint: (size) => {
      const el = panel.current;
      if (el) el.style.width = `${size ?? shownWidth}px`;
    },
  });
  const tabs = rightPanelTabs(order, (t) => projectPanelView(t) !== null);
  const tab = shownRightPanelTab(stored, tabs);
  const reorder = useAnimatedReorder(tabs, (ids) => rightPanel.reorder([...reorderAmong(order, ids as RightPanelTab[])]), "x");
  if (!drawn) return null;
  const View = tab ? projectPanelView(tab) : null;
  const viewCwd = tab === "files" ? cwd : gitCwd;

  const startResize = (e: React.PointerEvent<HTMLDivElement>) => {
    const el = panel.current;
    if (!el) return;
    const startW = el.offsetWidth;
    startEdgeResize(
      e,
      {
        // The panel's edge is on its left: moving left widens it.
        widthAt: (dx) => clampRightPanelWidth(startW - dx, window.innerWidth),
        paint: (w) => {
          el.style.width = `${w}px`;
          el.querySelector<HTMLElement>(".right-panel-inner")?.style.setProperty("width", `${w}px`);
        },
        commit: (w) => rightPanel.commitWidth(w),
      },
      startW,
    );
  };
  const limits = rightPanelWidthLimits(window.innerWidth);

  return (
    <aside ref={panel} className="right-panel inset-card" data-right-panel={open ? "open" : "closing"} inert={!open || undefined} style={{ width: shownWidth }}>
      <div
        className="right-panel-resizer"
        role="separator"
        aria-orientation="vertical"
        aria-label="Resize right panel"
        aria-valuenow={shownWidth}
        aria-valuemin={limits.min}
        aria-valuemax={limits.max}
        onPointerDown={startResize}
      />
      {/* The content keeps its full width while the panel's width moves. */}
      <div className="right-panel-inner" style={{ width: shownWidth }}>
        {tabs.length > 0 && (
          <div className="sidebar-tabs right-panel-tabs" role="tablist" aria-label="Project">
            {tabs.map((t) => {
              const Icon = ICONS[t];
              return (
                <button
                  key={t}
                  ref={(el) => reorder.setItemRef(t, el)}
                  type="button"
                  role="tab"
                  className="sidebar-tab reorder-item"
                  data-right-panel-tab={t}
                  aria-selected={t === tab}
                  onPointerDown={(e) => e.button === 0 && reorder.onItemPointerDown(t, e.nativeEvent)}
                  onClick={() => !reorder.consumeClick() && rightPanel.chooseTab(t)}
                >
                  <Icon size={14} aria-hidden />
                  <span>{LABELS[t]}</span>
                </button>
              );
            })}
          </div>
        )}
        <div className="right-panel-content">{View ? <ErrorBoundary key={viewCwd} name="A side panel"><View cwd={viewCwd} openEntry={openEntry} /></ErrorBoundary> : <div className="right-panel-empty">Nothing to show for this project</div>}</div>
      </div>
    </aside>
  );
}
