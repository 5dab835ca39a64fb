// React bindings of the drag utilities: animated reorder, list reorder, tab
// slots and the height reveal.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { prefs } from "../preferences";
import { prefersReducedMotion } from "../appearance/root";
import { createAnimatedReorder, type Axis, type ExternalDrop } from "./animatedReorder";
import { createListReorder, type DropKind, type ListReorderState } from "./listReorder";
import { nextFrame, tabCloseDuration } from "./shared";
import { finishTabSlot, nextTabSlots, type TabSlotEntry } from "./tabSlots";

export function useAnimatedReorder(
  ids: readonly string[],
  onReorder: (ids: string[], movedId: string) => void,
  axis: Axis = "x",
  external?: ExternalDrop,
) {
  const latest = useRef({ ids, onReorder, external });
  latest.current = { ids, onReorder, external };
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const controller = useMemo(
    () =>
      createAnimatedReorder({
        ids: () => latest.current.ids,
        onReorder: (next, moved) => latest.current.onReorder(next, moved),
        axis,
        external: {
          onMove: (id, event) => latest.current.external?.onMove(id, event) ?? false,
          onDrop: (id, event) => latest.current.external?.onDrop(id, event) ?? false,
          onEnd: (id) => latest.current.external?.onEnd?.(id),
        },
        onDraggingChange: setDraggingId,
      }),
    [axis],
  );
  useEffect(() => () => controller.destroy(), [controller]);
  return {
    draggingId,
    setItemRef: controller.setItemRef,
    onItemPointerDown: controller.onItemPointerDown,
    consumeClick: controller.consumeClick,
  };
}

export interface ListReorderHookOptions {
  axis?: Axis;
  onDropOnItem?: (dragged: string, target: string) => void;
  onDropOnGroup?: (dragged: string, group: string) => void;
  onActivate?: (id: string) => void;
  canDropOn?: (dragged: string, kind: DropKind, target: string) => boolean;
}

export function useListReorder(
  ids: readonly string[],
  onReorder: (ids: string[], movedId: string) => void,
  options: ListReorderHookOptions = {},
) {
  const latest = useRef({ ids, onReorder, options });
  latest.current = { ids, onReorder, options };
  const [state, setState] = useState<ListReorderState>({
    draggingId: null,
    fromIndex: null,
    toIndex: null,
    dropTarget: null,
  });
  const controller = useMemo(
    () =>
      createListReorder({
        ids: () => latest.current.ids,
        onReorder: (next, moved) => latest.current.onReorder(next, moved),
        axis: options.axis,
        onDropOnItem: (a, b) => latest.current.options.onDropOnItem?.(a, b),
        onDropOnGroup: (a, b) => latest.current.options.onDropOnGroup?.(a, b),
        onActivate: (id) => latest.current.options.onActivate?.(id),
        canDropOn: (a, kind, b) => latest.current.options.canDropOn?.(a, kind, b) ?? true,
        onChange: setState,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [options.axis],
  );
  useEffect(() => () => controller.destroy(), [controller]);
  return {
    ...state,
    setItemRef: controller.setItemRef,
    setGroupDropRef: controller.setGroupDropRef,
    onItemPointerDown: controller.onItemPointerDown,
    consumeClick: controller.consumeClick,
  };
}

// ---- tab slots ----------------------------------------------------------------

export function useTabSlotList<T extends { id: string }>(items: readonly T[]) {
  const widths = useRef(new Map<string, number>());
  const nodes = useRef(new Map<string, HTMLElement>());
  const observer = useRef<ResizeObserver | null>(null);
  const [displayed, setDisplayed] = useState<TabSlotEntry<T>[]>(() =>
    items.map((item) => ({ id: item.id, item, closing: false, opening: false })),
  );

  useLayoutEffect(() => {
    const animate = !prefersReducedMotion() && prefs.tabAnimationsEnabled.load();
    setDisplayed((previous) => {
      const next = nextTabSlots(previous, items, animate, widths.current);
      for (const entry of previous) if (!next.some((n) => n.id === entry.id)) widths.current.delete(entry.id);
      return next.map((entry) => ({ ...entry, width: entry.closing ? entry.width : widths.current.get(entry.id) }));
    });
  }, [items]);

  useEffect(() => {
    if (typeof ResizeObserver !== "function") return;
    observer.current = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const id = (entry.target as HTMLElement).dataset.tabSlotId;
        const width = entry.borderBoxSize?.[0]?.inlineSize ?? (entry.target as HTMLElement).offsetWidth;
        if (id && width > 1) widths.current.set(id, width);
      }
    });
    for (const node of nodes.current.values()) observer.current.observe(node);
    return () => observer.current?.disconnect();
  }, []);

  const setTabNode = useCallback((id: string, element: HTMLElement | null) => {
    const previous = nodes.current.get(id);
    if (previous && previous !== element) observer.current?.unobserve(previous);
    if (element) {
      element.dataset.tabSlotId = id;
      nodes.current.set(id, element);
      observer.current?.observe(element);
    } else nodes.current.delete(id);
  }, []);
  const tabNodeRef = useCallback((id: string) => (element: HTMLElement | null) => setTabNode(id, element), [setTabNode]);
  const finishMotion = useCallback((id: string) => {
    setDisplayed((entries) => finishTabSlot(entries, id) as TabSlotEntry<T>[]);
  }, []);
  return { displayed, setTabNode, tabNodeRef, finishMotion };
}

export type TabSlotPhase = "idle" | "opening" | "closing";

export function TabSlot({
  phase,
  width,
  onFinish,
  children,
}: {
  phase: TabSlotPhase;
  width?: number;
  onFinish?: () => void;
  children: ReactNode;
}) {
  const [collapsed, setCollapsed] = useState(phase === "opening");
  const finish = useRef(onFinish);
  finish.current = onFinish;
  useEffect(() => {
    if (phase === "idle") return;
    const duration = tabCloseDuration();
    if (prefersReducedMotion() || duration === 0) {
      finish.current?.();
      return;
    }
    let timer: ReturnType<typeof setTimeout> | null = null;
    let cancelSecond: (() => void) | null = null;
    const cancelFirst = nextFrame(() => {
      cancelSecond = nextFrame(() => {
        setCollapsed(phase === "closing");
        timer = setTimeout(() => finish.current?.(), duration);
      });
    });
    return () => {
      cancelFirst();
      cancelSecond?.();
      if (timer) clearTimeout(timer);
    };
  }, [phase]);
  const closing = phase === "closing";
  return (
    <div
      className={`tab-${phase}`}
      data-opening-tab={phase === "opening" ? "" : undefined}
      data-closing-tab={closing ? "" : undefined}
      data-collapsed={phase !== "idle" && collapsed ? "" : undefined}
      aria-hidden={closing || undefined}
      inert={closing || undefined}
      style={closing ? ({ "--tab-slot-width": width ? `${width}px` : "14rem" } as React.CSSProperties) : undefined}
    >
      {children}
    </div>
  );
}

// ---- reveal ---------------------------------------------------------------------

export function useReveal(open: boolean, animateOnFirstShow = false) {
  const [rendered, setRendered] = useState(open);
  const [closing, setClosing] = useState(false);
  const [revealClass, setRevealClass] = useState(open && animateOnFirstShow ? "reveal-height-in" : "");
  const mounted = useRef(false);
  useLayoutEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    if (open) {
      setRendered(true);
      setClosing(false);
      setRevealClass("reveal-height-in");
    } else if (prefersReducedMotion()) {
      setRendered(false);
      setClosing(false);
    } else {
      setClosing(true);
      setRevealClass("reveal-height-out");
    }
  }, [open]);
  const settle = useCallback(() => {
    if (!open) {
      setRendered(false);
      setClosing(false);
    }
  }, [open]);
  return { rendered, closing, revealClass, settle };
}

export function RevealBlock({
  open,
  animateOnFirstShow = false,
  className = "",
  children,
}: {
  open: boolean;
  animateOnFirstShow?: boolean;
  className?: string;
  children: ReactNode;
}) {
  const { rendered, closing, revealClass, settle } = useReveal(open, animateOnFirstShow);
  const blockRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const block = blockRef.current;
    if (!block || !closing) return;
    // only the block's own closing animation ends it, not those of its children
    const onEnd = (event: Event) => {
      if (event.target === block) settle();
    };
    block.addEventListener("animationend", onEnd);
    return () => block.removeEventListener("animationend", onEnd);
  }, [closing, settle, rendered]);
  if (!rendered) return null;
  return (
    <div ref={blockRef} className={[revealClass, className].filter(Boolean).join(" ")} inert={closing || undefined}>
      <div>{children}</div>
    </div>
  );
}
