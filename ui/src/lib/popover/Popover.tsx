// The one floating-surface primitive: placed next to its anchor, stacked on a
// named layer, dismissed by an outside press or Escape in top-down order.

import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type HTMLAttributes,
  type ReactNode,
  type RefObject,
} from "react";
import { createPortal } from "react-dom";
import {
  claimKeyEvent,
  insideEntryAbove,
  registerDismissEntry,
  topmostEscapeEntry,
  type DismissEntry,
} from "./dismissal";
import { attachSharedHoverHighlight, DEFAULT_HOVER_ITEM_SELECTOR } from "./hoverHighlight";
import { popoverLayerFor, StackLayer } from "./layers";
import { placePopover, samePlacement, type Placement, type PopoverAlign, type PopoverSide, type Rect } from "./placement";

/** When set, popovers and dialogs below render inline into this element. */
export const PopoverHostContext = createContext<HTMLElement | null>(null);
/** True inside a modal dialog's content: popovers there move to the dialog layers. */
export const InsideDialogContext = createContext(false);
export const DismissParentContext = createContext<DismissEntry | null>(null);

export type PopoverAnchor = Element | RefObject<Element | null> | Rect | { x: number; y: number };
export type DismissReason = "outside" | "escape";

export interface PopoverProps extends Omit<HTMLAttributes<HTMLDivElement>, "children"> {
  anchor: PopoverAnchor;
  side?: PopoverSide;
  align?: PopoverAlign;
  gap?: number;
  padding?: number;
  width?: number;
  minHeight?: number;
  maxHeight?: number;
  constrainHeight?: boolean;
  layer?: number;
  bare?: boolean;
  rounded?: string;
  autoFocus?: boolean;
  onDismiss?: (reason: DismissReason) => void;
  dismissOnEscape?: boolean;
  ignore?: string;
  children?: ReactNode;
}

function isRefObject(anchor: PopoverAnchor): anchor is RefObject<Element | null> {
  return typeof anchor === "object" && anchor !== null && "current" in anchor;
}

function anchorElement(anchor: PopoverAnchor): Element | null {
  if (typeof Element !== "undefined" && anchor instanceof Element) return anchor;
  if (isRefObject(anchor)) return anchor.current;
  return null;
}

function anchorRect(anchor: PopoverAnchor): Rect | null {
  if (typeof Element !== "undefined" && anchor instanceof Element) {
    const rect = anchor.getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  }
  if (isRefObject(anchor)) {
    const element = anchor.current;
    if (!element) return null;
    const rect = element.getBoundingClientRect();
    return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
  }
  if ("x" in anchor) return { left: anchor.x, top: anchor.y, width: 0, height: 0 };
  return anchor as Rect;
}

function anchorKey(anchor: PopoverAnchor): unknown[] {
  if ((typeof Element !== "undefined" && anchor instanceof Element) || isRefObject(anchor)) return [anchor];
  if ("x" in anchor) return [anchor.x, anchor.y];
  const rect = anchor as Rect;
  return [rect.left, rect.top, rect.width, rect.height];
}

const ALIGN_PERCENT: Record<PopoverAlign, string> = { start: "0%", center: "50%", end: "100%" };

function transformOrigin(side: PopoverSide, align: PopoverAlign): string {
  const at = ALIGN_PERCENT[align];
  switch (side) {
    case "bottom":
      return `${at} top`;
    case "top":
      return `${at} bottom`;
    case "right":
      return `left ${at}`;
    case "left":
      return `right ${at}`;
  }
}

/** A blurred layer under a framed surface's content. */
export function PopoverBackdrop({ className = "popover-backdrop" }: { className?: string }) {
  return (
    <div
      aria-hidden="true"
      className={className}
      style={{
        position: "absolute",
        inset: 0,
        zIndex: 0,
        pointerEvents: "none",
        borderRadius: "inherit",
        backdropFilter: "blur(24px)",
        WebkitBackdropFilter: "blur(24px)",
      }}
    />
  );
}

/** The gliding highlight of a list; place it as the container's first child. */
export function SharedHoverHighlight({ selector = DEFAULT_HOVER_ITEM_SELECTOR }: { selector?: string }) {
  const spanRef = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const span = spanRef.current;
    const container = span?.parentElement;
    if (!span || !container) return;
    return attachSharedHoverHighlight(container, span, selector);
  }, [selector]);
  return <span ref={spanRef} className="shared-hover-highlight" />;
}

export function Popover(props: PopoverProps) {
  const {
    anchor,
    side = "bottom",
    align = "start",
    gap = 6,
    padding = 8,
    width,
    minHeight,
    maxHeight,
    constrainHeight = true,
    layer,
    bare = false,
    rounded = "rounded-xl",
    autoFocus = false,
    onDismiss,
    dismissOnEscape = true,
    ignore,
    className,
    style,
    children,
    ...rest
  } = props;
  const host = useContext(PopoverHostContext);
  const insideDialog = useContext(InsideDialogContext);
  const parent = useContext(DismissParentContext);
  const outerRef = useRef<HTMLDivElement>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<Placement | null>(null);

  const latest = useRef(props);
  latest.current = props;
  const anchorNow = useRef(anchor);
  anchorNow.current = anchor;

  const entry = useMemo<DismissEntry>(
    () => ({
      contains: (target) => !!outerRef.current?.contains(target),
      acceptsEscape: () => latest.current.dismissOnEscape !== false && !!latest.current.onDismiss,
      parent,
    }),
    [parent],
  );
  const dismissable = !!onDismiss;

  // Register before paint so children (whose effects run first) end up above their parent.
  useLayoutEffect(() => {
    if (!dismissable) return;
    return registerDismissEntry(entry);
  }, [dismissable, entry]);

  useEffect(() => {
    if (!dismissable) return;
    const onPress = (event: Event) => {
      const target = event.target;
      if (!(target instanceof Node)) return;
      if (outerRef.current?.contains(target)) return;
      if (insideEntryAbove(entry, target)) return;
      if (!host && anchorElement(anchorNow.current)?.contains(target)) return;
      const ignored = latest.current.ignore;
      const element = target instanceof Element ? target : target.parentElement;
      if (ignored && element?.closest(ignored)) return;
      latest.current.onDismiss?.("outside");
    };
    window.addEventListener("pointerdown", onPress, true);
    return () => window.removeEventListener("pointerdown", onPress, true);
  }, [dismissable, entry, host]);

  useEffect(() => {
    if (!dismissable || !dismissOnEscape) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (topmostEscapeEntry() !== entry) return;
      if (!claimKeyEvent(event)) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current.onDismiss?.("escape");
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [dismissable, dismissOnEscape, entry]);

  useEffect(() => {
    if (autoFocus) contentRef.current?.focus({ preventScroll: true });
  }, [autoFocus]);

  // Placement: before paint, then on size changes, resize and any scroll.
  const key = anchorKey(anchor);
  useLayoutEffect(() => {
    if (host) return;
    let frame: number | null = null;
    const place = () => {
      frame = null;
      const outer = outerRef.current;
      const content = contentRef.current;
      const rect = anchorRect(anchorNow.current);
      if (!outer || !content || !outer.isConnected || !rect) return;
      const p = latest.current;
      const measured = outer.getBoundingClientRect();
      const border = p.bare ? 0 : 2;
      const next = placePopover({
        anchor: rect,
        size: { width: measured.width, height: content.scrollHeight + border },
        viewport: { width: window.innerWidth, height: window.innerHeight },
        side: p.side,
        align: p.align,
        gap: p.gap,
        padding: p.padding,
        width: p.width,
        minHeight: p.minHeight,
        maxHeight: p.maxHeight,
      });
      setPlacement((previous) => (samePlacement(previous, next) ? previous : next));
    };
    const schedule = () => {
      if (frame === null) frame = requestAnimationFrame(place);
    };
    place();
    window.addEventListener("resize", schedule);
    window.addEventListener("scroll", schedule, true);
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    if (contentRef.current) observer?.observe(contentRef.current);
    return () => {
      window.removeEventListener("resize", schedule);
      window.removeEventListener("scroll", schedule, true);
      observer?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [host, ...key, side, align, gap, padding, width, minHeight, maxHeight]);

  const childParent = dismissable ? entry : parent;
  const body = <DismissParentContext.Provider value={childParent}>{children}</DismissParentContext.Provider>;

  if (host) {
    return createPortal(
      <div
        ref={outerRef}
        style={{ position: "relative", width: "100%", outline: "none" }}
        className="popover-hosted"
      >
        <div
          ref={contentRef}
          tabIndex={-1}
          {...rest}
          className={className}
          style={{ maxHeight: maxHeight ?? 400, overflow: "auto", outline: "none", ...style }}
        >
          {body}
        </div>
      </div>,
      host,
    );
  }

  const zIndex = popoverLayerFor(layer ?? StackLayer.popover, insideDialog);
  const outerStyle: CSSProperties = placement
    ? {
        position: "fixed",
        zIndex,
        left: placement.left,
        top: placement.top,
        bottom: placement.bottom,
        width: placement.width,
        maxHeight: constrainHeight ? placement.maxHeight : undefined,
      }
    : {
        position: "fixed",
        zIndex,
        left: 0,
        top: 0,
        visibility: "hidden",
        width,
        maxHeight: maxHeight ?? (typeof window !== "undefined" ? window.innerHeight - 16 : undefined),
      };
  const frameClass = bare
    ? "popover-surface"
    : `popover-surface popover-frame isolate overflow-hidden border border-content/10 shadow-lg ${rounded}`;
  const usedSide = placement?.side ?? side;

  return createPortal(
    <div
      ref={outerRef}
      className={frameClass}
      style={outerStyle}
      data-popover-side={usedSide}
      data-dialog-popover={insideDialog ? "" : undefined}
    >
      {!bare && <PopoverBackdrop />}
      {!bare && <SharedHoverHighlight />}
      <div
        ref={contentRef}
        tabIndex={autoFocus ? -1 : undefined}
        {...rest}
        data-popover-side={usedSide}
        className={[placement ? "popover-open" : "", "relative", className ?? ""].filter(Boolean).join(" ")}
        style={{
          zIndex: 1,
          maxHeight: placement && constrainHeight ? Math.max(0, placement.maxHeight - (bare ? 0 : 2)) : undefined,
          transformOrigin: transformOrigin(usedSide, align),
          ...style,
        }}
      >
        {body}
      </div>
    </div>,
    document.body,
  );
}
