// The rules of the sidebar frame: its width and limits, the Changes tab's
// counts, the compact drawer's tab clicks, the peek trigger, the horizontal
// project swipe and the git decorations of the explorer.

export const DEFAULT_SIDEBAR_WIDTH = 260;
export const MIN_SIDEBAR_WIDTH = 260;
export const MIN_INSET_SIDEBAR_WIDTH = 200;
export const MAX_SIDEBAR_WIDTH = 560;
export const PEEK_EDGE_PX = 6;
export const PEEK_CLOSE_MS = 180;

export function sidebarWidthLimits(inset: boolean, windowWidth: number): { min: number; max: number } {
  return { min: inset ? MIN_INSET_SIDEBAR_WIDTH : MIN_SIDEBAR_WIDTH, max: Math.min(MAX_SIDEBAR_WIDTH, Math.floor(windowWidth / 2)) };
}

/** The width clamped to the limits; below a narrow window's half the maximum wins. */
export function clampSidebarWidth(width: number, inset: boolean, windowWidth: number): number {
  const { min, max } = sidebarWidthLimits(inset, windowWidth);
  return Math.round(Math.min(max, Math.max(min, width)));
}

// The width lives for the page's life, not in storage.
let rememberedWidth = DEFAULT_SIDEBAR_WIDTH;
export const rememberedSidebarWidth = () => rememberedWidth;
export function rememberSidebarWidth(width: number): void {
  rememberedWidth = width;
}

// ---------------------------------------------------------------------------
// Tabs

export type SidebarTabId = "sessions" | "inbox" | "files" | "changes" | "graph";
export const TAB_LABELS: Record<SidebarTabId, string> = { sessions: "Sessions", inbox: "Inbox", files: "Explorer", changes: "Changes", graph: "History" };

export interface ChangesLabel {
  additions: string | null;
  deletions: string | null;
  /** The accessible name. */
  label: string;
  tooltip: string | null;
}

export function changesTabLabel(additions: number, deletions: number, locale?: string): ChangesLabel {
  const fmt = (n: number) => n.toLocaleString(locale ?? "en-US");
  const add = additions > 0 ? `+${fmt(additions)}` : null;
  const del = deletions > 0 ? `-${fmt(deletions)}` : null;
  const counts = [add, del].filter(Boolean).join(" ");
  return { additions: add, deletions: del, label: ["Changes", add, del].filter(Boolean).join(" "), tooltip: counts ? `${counts} uncommitted` : null };
}

/** A rail tab click while the compact rail shows and the sidebar is closed. */
export function drawerTabClick(clicked: SidebarTabId, drawer: { open: boolean; tab: SidebarTabId }): { open: boolean; tab: SidebarTabId } {
  if (drawer.open && drawer.tab === clicked) return { open: false, tab: clicked };
  return { open: true, tab: clicked };
}

/** The pointer opens the peek over a trigger, or at the window's left edge outside the inset title bar. */
export function opensPeek(x: number, overTrigger: boolean, overInsetTitleBar: boolean): boolean {
  return overTrigger || (x <= PEEK_EDGE_PX && !overInsetTitleBar);
}

export interface PeekPointer {
  x: number;
  overTrigger: boolean;
  overInsetTitleBar: boolean;
  overPanel: boolean;
  overPopover: boolean;
  /** Some popover other than a tooltip is open. */
  popoverOpen: boolean;
  /** The pressed buttons' mask. */
  buttons: number;
}

/** What a pointer move does to the peek: open it, keep it open, or start the close timer. */
export function peekPointerMove(open: boolean, p: PeekPointer): "open" | "keep" | "close-later" | "none" {
  const opens = opensPeek(p.x, p.overTrigger, p.overInsetTitleBar);
  if (!open) return opens ? "open" : "none";
  if (opens || p.overPanel || p.overPopover || p.popoverOpen || p.buttons !== 0) return "keep";
  return "close-later";
}

// ---------------------------------------------------------------------------
// Project swipe

export const SWIPE_GAP_MS = 220;
export const SWIPE_DECIDE_PX = 10;
export const SWIPE_SWITCH_PX = 30;

export interface WheelSample {
  deltaX: number;
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages. */
  deltaMode: number;
  time: number;
  /** Started over a field, slider, separator or horizontally scrollable element, or with a modifier held. */
  ignored?: boolean;
}

export interface SwipeStep {
  /** The event belongs to a horizontal swipe: the caller consumes it. */
  consume: boolean;
  /** Switch once: +1 next project, -1 previous. */
  switchBy: 1 | -1 | null;
}

/** Horizontal wheel gestures over the sidebar that switch projects, once per gesture at 30 px. */
export function createSwipeTracker(sidebarWidth: () => number) {
  let last = -Infinity;
  let dx = 0;
  let dy = 0;
  let state: "undecided" | "horizontal" | "ignored" = "undecided";
  let switched = false;
  return {
    feed(e: WheelSample, projects: number): SwipeStep {
      if (e.time - last >= SWIPE_GAP_MS) {
        dx = 0;
        dy = 0;
        switched = false;
        state = e.ignored || projects < 2 ? "ignored" : "undecided";
      }
      last = e.time;
      if (state === "ignored") return { consume: false, switchBy: null };
      const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? sidebarWidth() : 1;
      dx += e.deltaX * unit;
      dy += e.deltaY * unit;
      if (state === "undecided") {
        if (Math.hypot(dx, dy) < SWIPE_DECIDE_PX) return { consume: false, switchBy: null };
        if (Math.abs(dx) > 1.5 * Math.abs(dy)) state = "horizontal";
        else {
          state = "ignored";
          return { consume: false, switchBy: null };
        }
      }
      if (!switched && Math.abs(dx) >= SWIPE_SWITCH_PX) {
        switched = true;
        return { consume: true, switchBy: dx > 0 ? 1 : -1 };
      }
      return { consume: true, switchBy: null };
    },
  };
}

// ---------------------------------------------------------------------------
// Explorer git decorations

export type GitDecoration = "modified" | "deleted" | "added" | "untracked";
const RANK: Record<GitDecoration, number> = { modified: 3, deleted: 2, added: 1, untracked: 1 };

export interface ChangedFile {
  /** Relative to the files root, with "/" separators. */
  path: string;
  status: GitDecoration;
}

/** Every changed file's status, and for every folder above one the strongest status beneath it. */
export function explorerDecorations(files: readonly ChangedFile[]): Map<string, GitDecoration> {
  const out = new Map<string, GitDecoration>();
  for (const f of files) {
    out.set(f.path, f.status);
    const parts = f.path.split("/");
    for (let i = parts.length - 1; i > 0; i--) {
      const folder = parts.slice(0, i).join("/");
      const had = out.get(folder);
      if (!had || RANK[f.status] > RANK[had]) out.set(folder, f.status);
    }
  }
  return out;
}

/** Loads that never overlap: a request during a load runs one more load after it. */
export function createSerialLoader(load: () => Promise<void>) {
  let running: Promise<void> | null = null;
  let again = false;
  const run = (): Promise<void> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        do {
          again = false;
          await load().catch(() => undefined);
        } while (again);
      } finally {
        running = null;
      }
    })();
    return running;
  };
  return { run };
}
