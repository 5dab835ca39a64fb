// Where a floating surface goes next to its anchor: on the preferred side when
// it fits (or the other side has no more room), clamped inside the window.

export type PopoverSide = "top" | "bottom" | "left" | "right";
export type PopoverAlign = "start" | "center" | "end";

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PlacementInput {
  anchor: Rect;
  size: { width: number; height: number };
  viewport: { width: number; height: number };
  side?: PopoverSide;
  align?: PopoverAlign;
  gap?: number;
  padding?: number;
  width?: number;
  minHeight?: number;
  maxHeight?: number;
}

export interface Placement {
  side: PopoverSide;
  left: number;
  /** Top edge, for every side but "top". */
  top?: number;
  /** Distance of the bottom edge from the window's bottom, for side "top". */
  bottom?: number;
  width: number;
  maxHeight: number;
}

const OPPOSITE: Record<PopoverSide, PopoverSide> = { top: "bottom", bottom: "top", left: "right", right: "left" };

function clampLow(value: number, low: number, high: number): number {
  // when the range is empty the lower bound wins
  return Math.max(low, Math.min(value, high));
}

export function placePopover(input: PlacementInput): Placement {
  const { anchor, size, viewport } = input;
  const preferred = input.side ?? "bottom";
  const align = input.align ?? "start";
  const gap = input.gap ?? 6;
  const padding = input.padding ?? 8;
  const minHeight = input.minHeight ?? 0;
  const maxHeightLimit = input.maxHeight ?? Number.POSITIVE_INFINITY;

  const width = Math.max(0, Math.min(input.width ?? size.width, viewport.width - 2 * padding));
  const anchorRight = anchor.left + anchor.width;
  const anchorBottom = anchor.top + anchor.height;

  const space = (side: PopoverSide): number => {
    switch (side) {
      case "top":
        return anchor.top - gap - padding;
      case "bottom":
        return viewport.height - anchorBottom - gap - padding;
      case "left":
        return anchor.left - gap - padding;
      case "right":
        return viewport.width - anchorRight - gap - padding;
    }
  };
  const vertical = preferred === "top" || preferred === "bottom";
  const needed = vertical ? Math.min(Math.max(size.height, minHeight), maxHeightLimit) : width;
  const opposite = OPPOSITE[preferred];
  const side = space(preferred) >= needed || space(opposite) <= space(preferred) ? preferred : opposite;

  if (side === "top" || side === "bottom") {
    const aligned =
      align === "start" ? anchor.left : align === "end" ? anchorRight - width : anchor.left + anchor.width / 2 - width / 2;
    const left = clampLow(aligned, padding, viewport.width - width - padding);
    const maxHeight = Math.min(Math.max(space(side), minHeight), viewport.height - 2 * padding, maxHeightLimit);
    if (side === "bottom") {
      const top = Math.max(padding, Math.min(anchorBottom + gap, viewport.height - padding - maxHeight));
      return { side, left, top, width, maxHeight };
    }
    const bottom = Math.max(padding, Math.min(viewport.height - anchor.top + gap, viewport.height - padding - maxHeight));
    return { side, left, bottom, width, maxHeight };
  }

  let maxHeight = Math.min(viewport.height - 2 * padding, maxHeightLimit);
  const height = Math.min(size.height, maxHeight);
  const alignedTop =
    align === "start" ? anchor.top : align === "end" ? anchorBottom - height : anchor.top + anchor.height / 2 - height / 2;
  const top = clampLow(alignedTop, padding, viewport.height - height - padding);
  const rawLeft = side === "right" ? anchorRight + gap : anchor.left - gap - width;
  const left = clampLow(rawLeft, padding, viewport.width - width - padding);
  maxHeight = Math.min(maxHeight, viewport.height - top - padding);
  return { side, left, top, width, maxHeight };
}

export function samePlacement(a: Placement | null, b: Placement | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.side === b.side &&
    a.left === b.left &&
    a.top === b.top &&
    a.bottom === b.bottom &&
    a.width === b.width &&
    a.maxHeight === b.maxHeight
  );
}
