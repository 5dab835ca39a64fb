// The columns beside the chat in a narrow window. The chat keeps room for its
// composer: when the project rail, the session list and the Changes panel
// together leave it less, they give way in turn, for as long as the window
// stays that narrow: the Changes panel first (the session list's Changes tab
// still has it), then the rail shrinks to its icons, then the session list
// closes into the drawer the compact rail opens. Nothing of this is stored.

import { useLayoutEffect, useState, type RefObject } from "react";

/** The width the chat keeps for itself when it can. */
export const CHAT_MIN_WIDTH = 360;

export type RailShown = "full" | "compact" | "none";

export interface ShownColumns {
  rail: RailShown;
  sidebar: boolean;
  sidePanel: boolean;
}

export interface ColumnWidths {
  rail: number;
  compactRail: number;
  sidebar: number;
  sidePanel: number;
}

export const DEFAULT_COLUMN_WIDTHS: ColumnWidths = { rail: 200, compactRail: 48, sidebar: 260, sidePanel: 300 };

const used = (c: ShownColumns, w: ColumnWidths) =>
  (c.rail === "full" ? w.rail : c.rail === "compact" ? w.compactRail : 0) + (c.sidebar ? w.sidebar : 0) + (c.sidePanel ? w.sidePanel : 0);

/**
 * The columns shown beside the chat at `windowWidth`, from those the user has
 * open; `fixed` is what other columns that do not give way (the Browser panel) take.
 */
export function columnsForWidth(windowWidth: number, wanted: ShownColumns, widths: ColumnWidths, fixed = 0): ShownColumns {
  const fits = (c: ShownColumns) => windowWidth - fixed - used(c, widths) >= CHAT_MIN_WIDTH;
  let shown = { ...wanted };
  if (fits(shown)) return shown;
  if (shown.sidePanel) shown = { ...shown, sidePanel: false };
  if (fits(shown)) return shown;
  if (shown.rail === "full") shown = { ...shown, rail: "compact" };
  if (fits(shown)) return shown;
  // Closed, the session list stays a click away in the compact rail's drawer.
  if (shown.sidebar && shown.rail === "compact") shown = { ...shown, sidebar: false };
  return shown;
}

const SELECTORS: Record<keyof ColumnWidths, string> = {
  rail: "[data-project-rail]",
  compactRail: ".compact-project-rail",
  sidebar: ".sidebar-frame .sidebar-panel",
  sidePanel: "[data-side-panel]",
};

/**
 * The columns to draw in the window body `body`: each column's width is read
 * while it is drawn (its last width stands for it while it is not), and the
 * choice follows the window's width.
 */
export function useNarrowWindowColumns(body: RefObject<HTMLElement | null>, wanted: ShownColumns, fixed = 0): ShownColumns {
  const [widths] = useState<ColumnWidths>(() => ({ ...DEFAULT_COLUMN_WIDTHS }));
  const [windowWidth, setWindowWidth] = useState(() => (typeof window === "undefined" ? 1280 : window.innerWidth));
  const shown = columnsForWidth(windowWidth, wanted, widths, fixed);
  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    for (const key of Object.keys(SELECTORS) as (keyof ColumnWidths)[]) {
      const column = el.querySelector<HTMLElement>(SELECTORS[key]);
      const width = column?.getBoundingClientRect().width ?? 0;
      if (width > 0) widths[key] = width;
    }
  });
  useLayoutEffect(() => {
    const onResize = () => setWindowWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return shown;
}
