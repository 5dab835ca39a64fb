// The widths of the Inbox's three resizable panes (the list, the Ask panel
// and a chat's linked item panel), kept for the life of the page, and the
// vertical handle that drags one: the width follows the pointer, is kept on
// release, and a double click restores the default.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";

export type InboxPane = "list" | "ask" | "linked";

interface PaneRule {
  defaultWidth: number;
  min: number;
  max(windowWidth: number): number;
}

export const INBOX_PANES: Record<InboxPane, PaneRule> = {
  list: { defaultWidth: 280, min: 240, max: (w) => Math.min(420, Math.round(w / 2)) },
  ask: { defaultWidth: 440, min: 360, max: (w) => Math.max(360, w - 650) },
  linked: { defaultWidth: 520, min: 360, max: (w) => Math.max(360, Math.round(w * 0.65)) },
};

/** A width held to the pane's bounds in a window of the given width, rounded. */
export function clampPaneWidth(pane: InboxPane, width: number, windowWidth: number): number {
  const rule = INBOX_PANES[pane];
  const max = Math.max(rule.min, rule.max(windowWidth));
  const w = Number.isFinite(width) ? width : rule.defaultWidth;
  return Math.round(Math.min(max, Math.max(rule.min, w)));
}

const kept: Record<InboxPane, number> = { list: INBOX_PANES.list.defaultWidth, ask: INBOX_PANES.ask.defaultWidth, linked: INBOX_PANES.linked.defaultWidth };
const listeners = new Set<() => void>();

export const keptPaneWidth = (pane: InboxPane) => kept[pane];

export function keepPaneWidth(pane: InboxPane, width: number): void {
  kept[pane] = width;
  for (const l of [...listeners]) l();
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

/** The pane's width as drawn now: the kept one (or the one being dragged), held to the window. */
export function usePaneWidth(pane: InboxPane): { width: number; paint(width: number | null): void } {
  const windowWidth = useWindowWidth();
  const [, bump] = useState(0);
  const [live, setLive] = useState<number | null>(null);
  useEffect(() => {
    const l = () => bump((n) => n + 1);
    listeners.add(l);
    return () => void listeners.delete(l);
  }, []);
  return { width: clampPaneWidth(pane, live ?? kept[pane], windowWidth), paint: setLive };
}

export interface PaneResizeHandleProps {
  pane: InboxPane;
  label: string;
  width: number;
  /** 1 when the handle is the pane's right edge (dragging right widens it), -1 for its left edge. */
  grow: 1 | -1;
  paint(width: number | null): void;
  className?: string;
}

const STEP = 16;

export function PaneResizeHandle({ pane, label, width, grow, paint, className }: PaneResizeHandleProps) {
  const drag = useRef<{ x: number; width: number; id: number } | null>(null);
  const at = (e: PointerEvent<HTMLDivElement>) => (drag.current ? clampPaneWidth(pane, drag.current.width + grow * (e.clientX - drag.current.x), window.innerWidth) : width);
  const commit = (w: number) => {
    keepPaneWidth(pane, clampPaneWidth(pane, w, window.innerWidth));
    paint(null);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.key === "ArrowRight" ? STEP : e.key === "ArrowLeft" ? -STEP : 0;
    if (!step) return;
    e.preventDefault();
    commit(width + grow * step);
  };
  const rule = INBOX_PANES[pane];
  return (
    <div
      className={`inbox-resize-handle${className ? ` ${className}` : ""}`}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={width}
      aria-valuemin={rule.min}
      aria-valuemax={Math.max(rule.min, rule.max(window.innerWidth))}
      tabIndex={0}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        drag.current = { x: e.clientX, width, id: e.pointerId };
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => drag.current && paint(at(e))}
      onPointerUp={(e) => {
        if (!drag.current) return;
        const w = at(e);
        drag.current = null;
        commit(w);
      }}
      onPointerCancel={() => {
        drag.current = null;
        paint(null);
      }}
      onDoubleClick={() => commit(rule.defaultWidth)}
      onKeyDown={onKeyDown}
    />
  );
}
