// The Task Manager's stored preferences: read once with errors ignored (an
// unreadable value gives the default), written on every change with
// failures ignored.

import { DEFAULT_GROUPING, readBoardOrder, readTableState, type TableState, type TaskGrouping, type TasksLayout } from "../tasks";

const KEYS = {
  view: "orvex.tasks.view",
  table: "orvex.tasks.table",
  board: "orvex.tasks.board",
  grouping: "orvex.tasks.grouping",
  focus: "orvex.tasks.focus",
  archived: "orvex.tasks.showArchived",
  peek: "orvex.tasks.peekWidth",
} as const;

const read = (key: string): string | null => {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
};
const write = (key: string, value: string) => {
  try {
    localStorage.setItem(key, value);
  } catch {
    // not kept
  }
};

export const PANEL_MIN = 360;
export const PANEL_MAX = 720;

export const taskPrefs = {
  view(): TasksLayout {
    const v = read(KEYS.view);
    return v === "table" || v === "board" ? v : "list";
  },
  setView: (v: TasksLayout) => write(KEYS.view, v),
  table: (): TableState => readTableState(read(KEYS.table)),
  setTable: (s: TableState) => write(KEYS.table, JSON.stringify(s)),
  boardOrder: (): string[] => readBoardOrder(read(KEYS.board)),
  setBoardOrder: (order: string[]) => write(KEYS.board, JSON.stringify({ order })),
  grouping(): Record<TasksLayout, TaskGrouping> {
    const out = { ...DEFAULT_GROUPING };
    try {
      const v: unknown = JSON.parse(read(KEYS.grouping) ?? "null");
      if (v && typeof v === "object")
        for (const layout of ["list", "table", "board"] as const) {
          const g = (v as Record<string, unknown>)[layout];
          if (g === "none" || g === "status" || g === "project") out[layout] = layout === "board" && g === "none" ? out.board : g;
        }
    } catch {
      // the defaults
    }
    return out;
  },
  setGrouping: (g: Record<TasksLayout, TaskGrouping>) => write(KEYS.grouping, JSON.stringify(g)),
  focusToday: () => read(KEYS.focus) === "true",
  setFocusToday: (on: boolean) => write(KEYS.focus, on ? "true" : "false"),
  showArchived: () => read(KEYS.archived) === "true",
  setShowArchived: (on: boolean) => write(KEYS.archived, on ? "true" : "false"),
  panelWidth(): number {
    const n = Number(read(KEYS.peek));
    return Number.isFinite(n) && n > 0 ? Math.min(PANEL_MAX, Math.max(PANEL_MIN, Math.round(n))) : 440;
  },
  setPanelWidth: (w: number) => write(KEYS.peek, String(Math.round(w))),
};
