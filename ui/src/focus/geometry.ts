// Where Focus places its panes, the ring and the sashes for a layout: the
// render uses it, and a sash drag writes it straight into the DOM while it
// previews, without a render.

import { columnWidths, type FocusLayout } from "./grid";

export const GUTTER = 3;

export type Box = Record<"left" | "width" | "top" | "height", string>;

export interface FocusGeometry {
  panes: Map<string, Box>;
  columnSashes: Array<{ name: string; index: number; value: number; box: Box }>;
  rowSashes: Array<{ name: string; column: number; value: number; box: Box }>;
}

const pct = (f: number) => `${f * 100}%`;

export function focusGeometry(layout: FocusLayout, visible: readonly string[][]): FocusGeometry {
  const widths = columnWidths(layout, visible);
  const starts = widths.map((_, i) => widths.slice(0, i).reduce((a, b) => a + b, 0));
  const panes = new Map<string, Box>();
  const rowSashes: FocusGeometry["rowSashes"] = [];
  visible.forEach((column, c) => {
    const split = column.length === 2 ? (layout.splits[column[0]] ?? 0.5) : 1;
    column.forEach((id, r) => {
      const top = r === 0 ? 0 : split;
      const height = column.length === 2 ? (r === 0 ? split : 1 - split) : 1;
      panes.set(id, {
        left: `calc(${pct(starts[c])} + ${GUTTER}px)`,
        width: `calc(${pct(widths[c])} - ${2 * GUTTER}px)`,
        top: `calc(${pct(top)} + ${GUTTER}px)`,
        height: `calc(${pct(height)} - ${2 * GUTTER}px)`,
      });
    });
    if (column.length === 2)
      rowSashes.push({ name: `row-${c}`, column: c, value: split, box: { left: pct(starts[c]), width: pct(widths[c]), top: `calc(${pct(split)} - ${GUTTER}px)`, height: `${2 * GUTTER}px` } });
  });
  const columnSashes = visible.slice(1).map((_, i) => ({
    name: `column-${i + 1}`,
    index: i,
    value: starts[i + 1],
    box: { left: `calc(${pct(starts[i + 1])} - ${GUTTER}px)`, width: `${2 * GUTTER}px`, top: "0px", height: "100%" },
  }));
  return { panes, columnSashes, rowSashes };
}

/** Writes a geometry into the panes area: every pane, the ring over the focused one and every sash. */
export function writeFocusGeometry(area: HTMLElement, g: FocusGeometry, focusedId: string | null): void {
  for (const [id, box] of g.panes) {
    const pane = area.querySelector<HTMLElement>(`:scope > [data-focus-pane="${CSS.escape(id)}"]`);
    if (pane) Object.assign(pane.style, box);
  }
  const ring = area.querySelector<HTMLElement>(":scope > [data-focus-ring]");
  const focused = focusedId ? g.panes.get(focusedId) : undefined;
  if (ring && focused) Object.assign(ring.style, focused);
  for (const s of [...g.columnSashes, ...g.rowSashes]) {
    const sash = area.querySelector<HTMLElement>(`:scope > [data-focus-sash="${s.name}"]`);
    if (!sash) continue;
    Object.assign(sash.style, s.box);
    sash.setAttribute("aria-valuenow", String(Math.round(s.value * 100)));
  }
}
