// The grid an emulator takes in its pane. On the normal screen ("shell") the
// grid is what fits whole; on the alternate screen ("tui": vim, less, top)
// it is rounded up and the cells are then stretched to cover the pane, so a
// full-screen program paints it edge to edge.

export type TerminalMode = "shell" | "tui";

export interface CellSize {
  width: number;
  height: number;
}

export interface Grid {
  cols: number;
  rows: number;
}

/** The width of the overview ruler beside the grid when the emulator gives none. */
export const DEFAULT_RULER_WIDTH = 14;
/** Below this many pixels either way the pane is not fitted. */
export const MIN_FIT_PIXELS = 8;

export function gridFor(width: number, height: number, cell: CellSize, mode: TerminalMode): Grid {
  const round = mode === "tui" ? Math.ceil : Math.floor;
  return {
    cols: Math.max(2, round(width / cell.width - 1e-6)),
    rows: Math.max(1, round(height / cell.height - 1e-6)),
  };
}

export interface CellStretch {
  letterSpacing: number;
  lineHeight: number;
  /** Rows to take away when the rows cannot shrink to fit (line height stays at least 1). */
  dropRows: number;
  /** Whether the grid already covers the pane within half a pixel. */
  done: boolean;
}

/**
 * One step of stretching the cells over the pane: leftover width is spread
 * over the columns as letter spacing, and the line height scales by the
 * ratio of available to used height. The emulator accepts no line height
 * below 1, so rows that overflow at line height 1 are dropped instead.
 */
export function stretchStep(
  available: { width: number; height: number },
  grid: Grid,
  cell: CellSize,
  current: { letterSpacing: number; lineHeight: number },
): CellStretch {
  const usedWidth = grid.cols * cell.width;
  const usedHeight = grid.rows * cell.height;
  const leftWidth = available.width - usedWidth;
  const leftHeight = available.height - usedHeight;
  if (Math.abs(leftWidth) < 0.5 && Math.abs(leftHeight) < 0.5) {
    return { ...current, dropRows: 0, done: true };
  }
  const letterSpacing = current.letterSpacing + leftWidth / grid.cols;
  let lineHeight = current.lineHeight * (available.height / usedHeight);
  let dropRows = 0;
  if (lineHeight < 1) {
    lineHeight = 1;
    const baseRow = cell.height / current.lineHeight;
    const fitting = Math.max(1, Math.floor(available.height / baseRow + 1e-6));
    dropRows = Math.max(0, grid.rows - fitting);
  }
  return { letterSpacing, lineHeight, dropRows, done: false };
}
