// Board columns side by side, wrapped into a grid of equal rows when the
// container is too narrow for one row (the Session Manager, the task board).
// Each column is a labelled section with a header and a scrolling body.

import { useLayoutEffect, useRef, useState, type HTMLAttributes, type ReactNode } from "react";

export const BOARD_GAP = 12;

/** How many of `n` columns go in a row at this width: all, else ⌈n/2⌉ halved until they fit, else 1. */
export function columnsPerRow(n: number, width: number, wrapBelow: number | undefined): number {
  if (!wrapBelow || n <= 1) return Math.max(n, 1);
  const fits = (k: number) => k * wrapBelow + (k - 1) * BOARD_GAP + 2 * BOARD_GAP <= width;
  if (fits(n)) return n;
  for (let k = Math.ceil(n / 2); k > 1; k = Math.ceil(k / 2)) if (fits(k)) return k;
  return 1;
}

export interface BoardColumnSpec {
  id: string;
  label: string;
  icon?: ReactNode;
  count: number;
  fillMin: number;
  actions?: ReactNode;
  handle?: ReactNode;
  highlighted?: boolean;
  dimmed?: boolean;
  columnProps?: HTMLAttributes<HTMLElement>;
  grow?: number;
  edge?: ReactNode;
  children?: ReactNode;
}

export function BoardColumns({ columns, wrapBelow, fit = false }: { columns: readonly BoardColumnSpec[]; wrapBelow?: number; fit?: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  const [perRow, setPerRow] = useState(columns.length);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || !wrapBelow) return;
    const measure = () => setPerRow(columnsPerRow(columns.length, el.clientWidth, wrapBelow));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [columns.length, wrapBelow]);
  const wrapped = !!wrapBelow && perRow < columns.length;
  return (
    <div
      ref={ref}
      className="board-columns"
      data-board-wrapped={wrapped ? String(perRow) : undefined}
      data-board-fit={fit || undefined}
      style={wrapped ? { display: "grid", gridTemplateColumns: `repeat(${perRow}, minmax(0, 1fr))`, gridAutoRows: "1fr" } : undefined}
    >
      {columns.map((c) => (
        <section
          key={c.id}
          {...c.columnProps}
          className="board-column"
          aria-label={`${c.label} column`}
          data-board-column={c.id}
          data-highlighted={c.highlighted || undefined}
          style={{ minWidth: fit || wrapped ? 0 : c.fillMin, flexGrow: c.grow ?? 1, opacity: c.dimmed ? 0.5 : undefined }}
        >
          <header className="board-column-header">
            {c.handle}
            {c.icon}
            <span className="board-column-label">{c.label}</span>
            <span className="board-column-count">{c.count}</span>
            {c.actions && <span className="board-column-actions">{c.actions}</span>}
          </header>
          <div className="board-column-body">{c.children}</div>
          {!wrapped && c.edge}
        </section>
      ))}
    </div>
  );
}
