// One tab's split tree drawn as absolutely placed panes: sashes resize splits
// (previews written straight into the DOM, one commit on release), panes drag
// onto other panes or out onto the tab strip, and closed editor panes slide
// toward their edge.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { beginGestureFeedback, DRAG_THRESHOLD, PaneDragState, TabStripDropState, tabStripTargetAt, type PaneDrag } from "../../lib/drag";
import { PaneRing, paneStatusOf } from "../../lib/paneRing";
import { prefs } from "../../lib/preferences";
import { dropEdgeAt, leafRects, resizeSplit, sashBoundary, sashes, type EditorPane, type Edge, type LayoutNode, type LeafRect, type Place, type Rect, type Sash } from "../../workspace";
import type { Session } from "../../workspace";
import { EditorPaneView, SessionPaneView } from "./paneViews";
import { prefersReducedMotion } from "../../lib/appearance";

export interface PaneGridProps {
  tabId: string;
  visible: boolean;
  layout: LayoutNode;
  sessions: readonly Session[];
  /** The tab's editor panes followed by its terminal panes. */
  editorPanes: readonly EditorPane[];
  focusedId: string;
  dirtyFileIds: ReadonlySet<string>;
  composerFocusToken: number;
  onFocus(leafId: string): void;
  onClose(leafId: string): void;
  onRatio(splitId: string, index: number, value: number): void;
  onMovePane(draggedId: string, targetId: string, edge: Edge): void;
  onDetachPane(paneId: string, targetTabId: string, position: Place): void;
  onSelectEntry(paneId: string, entryId: string): void;
  onCloseEntry(paneId: string, entryId: string): void;
}

const pct = (v: number) => `${v * 100}%`;
const EASE = "cubic-bezier(0.32, 0.72, 0, 1)";
const CARD_INSET = 3;

function paneStyle(rect: Rect): CSSProperties {
  return {
    left: pct(rect.x),
    top: pct(rect.y),
    width: pct(rect.w),
    height: pct(rect.h),
    ["--chat-background-left" as string]: `${rect.w ? (-rect.x / rect.w) * 100 : 0}%`,
    ["--chat-background-top" as string]: `${rect.h ? (-rect.y / rect.h) * 100 : 0}%`,
    ["--chat-background-width" as string]: `${rect.w ? 100 / rect.w : 100}%`,
    ["--chat-background-height" as string]: `${rect.h ? 100 / rect.h : 100}%`,
  };
}

function writePaneStyle(el: HTMLElement, rect: Rect): void {
  for (const [k, v] of Object.entries(paneStyle(rect))) el.style.setProperty(k.startsWith("--") ? k : k.replace(/[A-Z]/g, (c) => "-" + c.toLowerCase()), String(v));
}

function sashKey(s: Sash): string {
  return `${s.splitId}:${s.index}`;
}

function sashStyle(s: Sash): CSSProperties {
  const b = sashBoundary(s.sizes, s.index);
  return s.dir === "right"
    ? { left: pct(s.group.x + b * s.group.w), top: pct(s.group.y), height: pct(s.group.h) }
    : { top: pct(s.group.y + b * s.group.h), left: pct(s.group.x), width: pct(s.group.w) };
}

function ringStyle(rect: Rect): CSSProperties {
  return { left: `calc(${pct(rect.x)} + ${CARD_INSET}px)`, top: `calc(${pct(rect.y)} + ${CARD_INSET}px)`, width: `calc(${pct(rect.w)} - ${CARD_INSET * 2}px)`, height: `calc(${pct(rect.h)} - ${CARD_INSET * 2}px)` };
}

/** Writes a previewed tree into the DOM: panes, ring and sashes, without a render. */
function writeLayout(grid: HTMLElement, layout: LayoutNode, focusedId: string): void {
  for (const leaf of leafRects(layout)) {
    const el = grid.querySelector<HTMLElement>(`:scope > [data-pane-id="${CSS.escape(leaf.id)}"]`);
    if (el) writePaneStyle(el, leaf.rect);
    if (leaf.id === focusedId) {
      const ring = grid.querySelector<HTMLElement>(":scope > [data-pane-ring]");
      if (ring) Object.assign(ring.style, ringStyle(leaf.rect));
    }
  }
  for (const s of sashes(layout)) {
    const el = grid.querySelector<HTMLElement>(`:scope > [data-pane-sash="${CSS.escape(sashKey(s))}"]`);
    if (!el) continue;
    Object.assign(el.style, sashStyle(s));
    el.setAttribute("aria-valuenow", String(Math.round(sashBoundary(s.sizes, s.index) * 100)));
  }
}

function PaneSash({ sash, grid, layout, focusedId, onRatio }: { sash: Sash; grid: React.RefObject<HTMLDivElement | null>; layout: LayoutNode; focusedId: string; onRatio: PaneGridProps["onRatio"] }) {
  const latest = useRef({ layout, focusedId, onRatio });
  latest.current = { layout, focusedId, onRatio };
  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    const root = grid.current;
    if (e.button !== 0 || !root) return;
    e.preventDefault();
    e.stopPropagation();
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    const box = root.getBoundingClientRect();
    const horizontal = sash.dir === "right";
    const origin = horizontal ? box.left + sash.group.x * box.width : box.top + sash.group.y * box.height;
    const span = horizontal ? sash.group.w * box.width : sash.group.h * box.height;
    const release = beginGestureFeedback(false);
    const oldCursor = document.body.style.cursor;
    document.body.style.cursor = horizontal ? "col-resize" : "row-resize";
    let value: number | null = null;
    let frame = 0;
    const preview = () => {
      frame = 0;
      if (value === null) return;
      root.setAttribute("data-pane-resizing", "");
      writeLayout(root, resizeSplit(latest.current.layout, sash.splitId, sash.index, value), latest.current.focusedId);
    };
    const move = (ev: PointerEvent) => {
      if (span <= 0) return;
      value = ((horizontal ? ev.clientX : ev.clientY) - origin) / span;
      if (!frame) frame = requestAnimationFrame(preview);
    };
    const end = (commit: boolean) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      window.removeEventListener("keydown", key, true);
      if (frame) cancelAnimationFrame(frame);
      document.body.style.cursor = oldCursor;
      release();
      try {
        target.releasePointerCapture?.(e.pointerId);
      } catch {
        // Already released.
      }
      if (commit && value !== null) {
        latest.current.onRatio(sash.splitId, sash.index, value);
        requestAnimationFrame(() => root.removeAttribute("data-pane-resizing"));
      } else {
        writeLayout(root, latest.current.layout, latest.current.focusedId);
        root.removeAttribute("data-pane-resizing");
      }
    };
    const up = () => end(true);
    const cancel = () => end(false);
    const key = (ev: KeyboardEvent) => {
      if (ev.key !== "Escape") return;
      ev.preventDefault();
      end(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
    window.addEventListener("keydown", key, true);
  };
  const boundary = sashBoundary(sash.sizes, sash.index);
  return (
    <div
      role="separator"
      className="pane-sash"
      data-dir={sash.dir}
      data-pane-sash={sashKey(sash)}
      aria-orientation={sash.dir === "right" ? "vertical" : "horizontal"}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(boundary * 100)}
      style={sashStyle(sash)}
      onPointerDown={onPointerDown}
    />
  );
}

function PaneDropOverlay({ edge }: { edge: Edge }) {
  return <div className="pane-drop-overlay" data-edge={edge} aria-hidden />;
}

interface Leaving {
  leaf: LeafRect;
  pane: EditorPane;
  to: string;
  index: number;
}

function directionOf(l: LeafRect): string {
  const r = l.rect;
  if (l.axis === "x") return r.x + r.w >= 0.999 ? "right" : r.x <= 0.001 ? "left" : "fade";
  return r.y + r.h >= 0.999 ? "bottom" : r.y <= 0.001 ? "top" : "fade";
}

function collapsed(r: Rect, to: string, axis: "x" | "y"): Rect {
  switch (to) {
    case "right":
      return { ...r, x: r.x + r.w, w: 0 };
    case "left":
      return { ...r, w: 0 };
    case "bottom":
      return { ...r, y: r.y + r.h, h: 0 };
    case "top":
      return { ...r, h: 0 };
    default:
      return axis === "y" ? { ...r, y: r.y + r.h / 2, h: 0 } : { ...r, x: r.x + r.w / 2, w: 0 };
  }
}

const frameOf = (r: Rect) => ({ left: pct(r.x), top: pct(r.y), width: pct(r.w), height: pct(r.h) });

function PaneGridImpl(props: PaneGridProps) {
  const { layout, sessions, editorPanes, focusedId, visible } = props;
  const grid = useRef<HTMLDivElement | null>(null);
  const rects = useMemo(() => leafRects(layout), [layout]);
  const sashList = useMemo(() => sashes(layout), [layout]);
  const paneById = useMemo(() => new Map(editorPanes.map((p) => [p.id, p] as const)), [editorPanes]);
  const sessionById = useMemo(() => new Map(sessions.map((s) => [s.id, s] as const)), [sessions]);
  const [drag, setDrag] = useState<PaneDrag | null>(null);
  const [external, setExternal] = useState<PaneDrag | null>(PaneDragState.get());
  const [dim, setDim] = useState(prefs.inactivePaneDim.load());
  const leavingRef = useRef<Leaving[]>([]);
  const [, rerender] = useState(0);
  const previous = useRef<{ rects: LeafRect[]; panes: Map<string, EditorPane> } | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => PaneDragState.subscribe(setExternal), []);
  useEffect(() => prefs.inactivePaneDim.subscribe?.(setDim), []);

  // Leaves that went since the last render: editor panes slide out, anything else re-lays out at once.
  const prev = previous.current;
  let entering: Map<string, string> | null = null;
  let newLeaving: Leaving[] | null = null;
  if (visible && prev) {
    const nowIds = new Set(rects.map((r) => r.id));
    const prevIds = new Set(prev.rects.map((r) => r.id));
    if (rects.length > prev.rects.length) {
      entering = new Map(rects.filter((r) => !prevIds.has(r.id)).map((r) => [r.id, directionOf(r)] as const));
    } else if (rects.length < prev.rects.length) {
      const removed = prev.rects.map((r, index) => ({ r, index })).filter(({ r }) => !nowIds.has(r.id));
      if (removed.every(({ r }) => prev.panes.has(r.id))) {
        newLeaving = removed.map(({ r, index }) => ({ leaf: r, pane: prev.panes.get(r.id)!, to: directionOf(r), index }));
      }
    }
  }
  const animate = useRef<{ entering: Map<string, string> | null; leaving: Leaving[] | null; before: LeafRect[] | null }>({ entering: null, leaving: null, before: null });
  if (prev && prev.rects !== rects) {
    const still = !prefersReducedMotion() && typeof Element !== "undefined" && typeof Element.prototype.animate === "function";
    animate.current = still ? { entering, leaving: newLeaving, before: prev.rects } : { entering: null, leaving: null, before: null };
    leavingRef.current = still && newLeaving ? newLeaving : [];
  }
  const leaving = leavingRef.current;

  useLayoutEffect(() => {
    previous.current = { rects, panes: new Map(rects.filter((r) => paneById.has(r.id)).map((r) => [r.id, paneById.get(r.id)!] as const)) };
  });

  useLayoutEffect(() => {
    const { entering: enter, leaving: leave, before } = animate.current;
    animate.current = { entering: null, leaving: null, before: null };
    const root = grid.current;
    if (!root || !before || (!enter?.size && !leave?.length)) return;
    const box = root.getBoundingClientRect();
    const extents = [
      ...rects.filter((r) => enter?.has(r.id)).map((r) => (r.axis === "y" ? r.rect.h * box.height : r.rect.w * box.width)),
      ...(leave ?? []).map((l) => (l.leaf.axis === "y" ? l.leaf.rect.h * box.height : l.leaf.rect.w * box.width)),
    ];
    const scale = Math.min(1.5, Math.max(1, Math.sqrt(Math.max(0, ...extents) / 360)));
    const duration = Math.round((enter?.size ? 240 : 200) * scale);
    const animations: Animation[] = [];
    const beforeById = new Map(before.map((r) => [r.id, r.rect] as const));
    root.setAttribute("data-pane-sliding", "");
    for (const r of rects) {
      const el = root.querySelector<HTMLElement>(`:scope > [data-pane-id="${CSS.escape(r.id)}"]`);
      if (!el) continue;
      const dir = enter?.get(r.id);
      if (dir) {
        el.querySelector("[data-pane-content]")?.setAttribute("data-pane-enter", dir);
        animations.push(el.animate([frameOf(collapsed(r.rect, dir, r.axis)), frameOf(r.rect)], { duration, easing: EASE }));
        continue;
      }
      const was = beforeById.get(r.id);
      if (was && (["x", "y", "w", "h"] as const).some((k) => Math.abs(was[k] - r.rect[k]) > 1e-6)) {
        animations.push(el.animate([frameOf(was), frameOf(r.rect)], { duration, easing: EASE }));
      }
    }
    for (const l of leave ?? []) {
      const el = root.querySelector<HTMLElement>(`:scope > [data-pane-id="${CSS.escape(l.leaf.id)}"][data-pane-leaving]`);
      if (!el) continue;
      animations.push(el.animate([frameOf(l.leaf.rect), frameOf(collapsed(l.leaf.rect, l.to, l.leaf.axis))], { duration, easing: EASE, fill: "forwards" }));
    }
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      for (const a of animations) a.cancel();
      root.removeAttribute("data-pane-sliding");
      root.querySelectorAll("[data-pane-enter]").forEach((n) => n.removeAttribute("data-pane-enter"));
      // Only this motion's own leaving panes go: a motion stopped by the next
      // layout change must not take the panes that change is sliding out.
      if (leave?.length && leavingRef.current === leave) {
        leavingRef.current = [];
        rerender((n) => n + 1);
      }
    };
    void Promise.all(animations.map((a) => a.finished)).then(finish, finish);
    return finish;
  }, [rects]);

  const split = rects.length + leaving.length > 1;
  const starters = useRef(new Map<string, (e: ReactPointerEvent) => void>());
  const dragStarter = useCallback((paneId: string) => {
    let starter = starters.current.get(paneId);
    if (!starter) {
      starter = (e: ReactPointerEvent) => beginPaneDrag(paneId, e);
      starters.current.set(paneId, starter);
    }
    return starter;
  }, []);

  function beginPaneDrag(paneId: string, e: ReactPointerEvent): void {
    if (e.button !== 0) return;
    // No text selection or native drag of the header starts under the gesture.
    e.preventDefault();
    const pressed = e.currentTarget as HTMLElement;
    pressed.setPointerCapture?.(e.pointerId);
    const startX = e.clientX;
    const startY = e.clientY;
    let started = false;
    let release: (() => void) | null = null;
    let state: PaneDrag | null = null;
    let strip: { targetTabId: string; position: Place } | null = null;
    const move = (ev: PointerEvent) => {
      if (!started) {
        if (Math.hypot(ev.clientX - startX, ev.clientY - startY) < DRAG_THRESHOLD) return;
        started = true;
        release = beginGestureFeedback(true);
        latest.current.onFocus(paneId);
        state = { fromId: paneId, overId: null, edge: "left" };
        setDrag(state);
      }
      const under = document.elementFromPoint(ev.clientX, ev.clientY);
      const tabTarget = tabStripTargetAt(under, ev.clientX);
      if (tabTarget) {
        strip = { targetTabId: tabTarget.tabId, position: tabTarget.position };
        TabStripDropState.set({ fromId: paneId, targetTabId: tabTarget.tabId, position: tabTarget.position });
        state = { fromId: paneId, overId: null, edge: "left" };
        setDrag(state);
        return;
      }
      strip = null;
      TabStripDropState.set(null);
      const pane = under?.closest<HTMLElement>("[data-pane-id]");
      const overId = pane && grid.current?.contains(pane) ? pane.getAttribute("data-pane-id") : null;
      const edge = pane ? dropEdgeAt(ev.clientX, ev.clientY, pane.getBoundingClientRect()) : "left";
      const next = { fromId: paneId, overId: overId === paneId ? null : overId, edge };
      if (!state || state.overId !== next.overId || state.edge !== next.edge) {
        state = next;
        setDrag(next);
      }
    };
    const end = (drop: boolean) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      window.removeEventListener("keydown", key, true);
      try {
        pressed.releasePointerCapture?.(e.pointerId);
      } catch {
        // Already released.
      }
      release?.();
      TabStripDropState.set(null);
      setDrag(null);
      if (!drop || !started) return;
      if (strip) latest.current.onDetachPane(paneId, strip.targetTabId, strip.position);
      else if (state?.overId && state.overId !== paneId) latest.current.onMovePane(paneId, state.overId, state.edge);
    };
    const up = () => end(true);
    const cancel = () => end(false);
    // The drag holds Escape: it cancels the move and reaches nothing else.
    const key = (ev: KeyboardEvent) => {
      if (ev.key !== "Escape") return;
      ev.preventDefault();
      ev.stopPropagation();
      end(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
    window.addEventListener("keydown", key, true);
  }

  const shownDrag = drag ?? (visible ? external : null);
  const focusedRect = rects.find((r) => r.id === focusedId);
  const drawn: { leaf: LeafRect; leavingPane?: EditorPane }[] = rects.map((leaf) => ({ leaf }));
  for (const l of leaving) drawn.splice(Math.min(l.index, drawn.length), 0, { leaf: l.leaf, leavingPane: l.pane });

  return (
    <div ref={grid} className="pane-grid" data-pane-grid>
      {drawn.map(({ leaf, leavingPane }) => {
        const id = leaf.id;
        const isLeaving = !!leavingPane;
        const pane = leavingPane ?? paneById.get(id);
        const session = pane ? undefined : sessionById.get(id);
        const focused = !isLeaving && id === focusedId;
        const paneDim = split && !focused && dim !== "off" ? dim : undefined;
        const dragging = shownDrag?.fromId === id;
        const over = shownDrag && shownDrag.overId === id && shownDrag.fromId !== id ? shownDrag.edge : null;
        return (
          <div
            key={id}
            className="pane-wrapper pane-dimmable"
            data-pane-id={id}
            data-pane-leaving={isLeaving || undefined}
            data-pane-dim={paneDim}
            aria-hidden={isLeaving || undefined}
            inert={isLeaving || undefined}
            style={{ ...paneStyle(leaf.rect), opacity: dragging ? 0.4 : undefined, pointerEvents: isLeaving ? "none" : undefined }}
          >
            <div className={split ? "pane-content pane-card" : "pane-content"} data-pane-content data-pane-card={split || undefined} data-focused={(split && focused) || undefined}>
              {pane ? (
                <EditorPaneView
                  pane={pane}
                  showTabs={split || pane.files.length > 1}
                  deferBody={false}
                  focused={focused}
                  dirtyFileIds={props.dirtyFileIds}
                  tabVisible={visible}
                  onFocus={() => latest.current.onFocus(id)}
                  onSelectEntry={(entryId) => latest.current.onSelectEntry(id, entryId)}
                  onCloseEntry={(entryId) => latest.current.onCloseEntry(id, entryId)}
                  onDragStart={split && !isLeaving ? dragStarter(id) : undefined}
                />
              ) : session ? (
                <SessionPaneView
                  session={session}
                  tabVisible={visible}
                  inSplit={split}
                  focused={focused}
                  composerFocusToken={props.composerFocusToken}
                  onFocus={() => latest.current.onFocus(id)}
                  onClose={() => latest.current.onClose(id)}
                  onDragStart={split ? dragStarter(id) : undefined}
                />
              ) : null}
            </div>
            {over && <PaneDropOverlay edge={over} />}
          </div>
        );
      })}
      {split && focusedRect && (
        <PaneRing
          id={focusedId}
          attribute="data-pane-ring"
          className="pane-ring-glide"
          kind={prefs.activePaneStyle.load()}
          status={paneStatusOf(sessionById.get(focusedId))}
          style={ringStyle(focusedRect.rect)}
        />
      )}
      {sashList.map((s) => (
        <PaneSash key={sashKey(s)} sash={s} grid={grid} layout={layout} focusedId={focusedId} onRatio={props.onRatio} />
      ))}
    </div>
  );
}

export const PaneGrid = memo(PaneGridImpl, (a, b) => {
  if (!a.visible && !b.visible) return true;
  for (const key of Object.keys(b) as (keyof PaneGridProps)[]) {
    if (key === "sessions") continue;
    if (a[key] !== b[key]) return false;
  }
  if (a.sessions === b.sessions) return true;
  // Only the sessions changed: re-render when one this grid shows did.
  const ids = new Set(leafRects(b.layout).map((r) => r.id));
  const before = new Map(a.sessions.map((s) => [s.id, s] as const));
  return b.sessions.every((s) => !ids.has(s.id) || before.get(s.id) === s) && a.sessions.filter((s) => ids.has(s.id)).length === b.sessions.filter((s) => ids.has(s.id)).length;
});
