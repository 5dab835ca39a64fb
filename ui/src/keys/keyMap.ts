// Which workspace action, application command or zoom step a key event
// stands for: the built-in key map, turned by the user's overrides.

import { zoomActionForKey, type ZoomAction } from "../lib/appearance/typography";
import { ACTIVATE_TAB_COMMAND, commandMatches, hasOverride, isDisabled, overrideCommandFor, type KeyLike } from "./shortcuts";

export type Direction = "left" | "right" | "up" | "down";

export type WorkspaceActionId =
  | "new" | "close-others" | "close-all" | "close" | "next" | "prev" | "cycle-next" | "cycle-prev" | "back" | "forward"
  | "split-right" | "split-down" | "new-terminal" | "new-terminal-tab" | "toggle-terminal" | "prev-session" | "next-session"
  | "prev-session-in-tab" | "next-session-in-tab" | "prev-project" | "next-project" | "archive-session";

export type WorkspaceAction =
  | { kind: "simple"; id: WorkspaceActionId }
  | { kind: "focus"; direction: Direction }
  | { kind: "activate"; index: number | "last" };

/** The throttle name of an action. */
export function actionName(a: WorkspaceAction): string {
  if (a.kind === "simple") return a.id;
  if (a.kind === "focus") return `focus-${a.direction}`;
  return `activate-${a.index}`;
}

const SIMPLE_COMMANDS: Record<WorkspaceActionId, string> = {
  new: "Tab: New",
  "close-others": "Tab: Close Others",
  "close-all": "Tab: Close All",
  close: "Pane: Close",
  next: "Tab: Next",
  prev: "Tab: Previous",
  "cycle-next": "Tab: Cycle Next",
  "cycle-prev": "Tab: Cycle Previous",
  back: "Tab: Back",
  forward: "Tab: Forward",
  "split-right": "Pane: Split Right",
  "split-down": "Pane: Split Down",
  "new-terminal": "Terminal: New",
  "new-terminal-tab": "Terminal: New Tab",
  "toggle-terminal": "Terminal: Toggle Dock",
  "prev-session": "Session: Previous",
  "next-session": "Session: Next",
  "prev-session-in-tab": "Session: Previous in Current Tab",
  "next-session-in-tab": "Session: Next in Current Tab",
  "prev-project": "Project: Previous",
  "next-project": "Project: Next",
  "archive-session": "Session: Archive",
};
const FOCUS_COMMANDS: Record<Direction, string> = { left: "Pane: Focus Left", right: "Pane: Focus Right", up: "Pane: Focus Up", down: "Pane: Focus Down" };

/** The command name an action belongs to. */
export function actionCommand(a: WorkspaceAction): string {
  if (a.kind === "simple") return SIMPLE_COMMANDS[a.id];
  if (a.kind === "focus") return FOCUS_COMMANDS[a.direction];
  return a.index === "last" ? "Tab: Activate Last" : ACTIVATE_TAB_COMMAND;
}

const ARROWS: Record<string, Direction> = { ArrowLeft: "left", ArrowRight: "right", ArrowUp: "up", ArrowDown: "down" };
const simple = (id: WorkspaceActionId): WorkspaceAction => ({ kind: "simple", id });

/** The built-in workspace key map (nothing during composition). */
export function defaultWorkspaceAction(e: KeyLike): WorkspaceAction | null {
  if (e.isComposing) return null;
  const key = e.key ?? "";
  const lower = key.toLowerCase();
  const p = !!(e.ctrlKey || e.metaKey);
  const alt = !!e.altKey;
  const shift = !!e.shiftKey;
  if (p && alt && !shift) {
    if (lower === "t") return simple("close-others");
    if (ARROWS[key]) return { kind: "focus", direction: ARROWS[key] };
  }
  if (e.ctrlKey && !e.metaKey && !alt && key === "Tab") return simple(shift ? "cycle-prev" : "cycle-next");
  if (!p || alt) return null;
  if (key === "`" || key === "~" || e.code === "Backquote") return simple(shift ? "new-terminal-tab" : "new-terminal");
  if (shift) {
    if (lower === "a") return e.repeat ? null : simple("archive-session");
    if (key === "]" || key === "}") return simple("next");
    if (key === "[" || key === "{") return simple("prev");
    if (key === "ArrowUp") return simple("prev-session");
    if (key === "ArrowDown") return simple("next-session");
    if (key === "ArrowLeft") return simple("prev-project");
    if (key === "ArrowRight") return simple("next-project");
    if (lower === "d") return simple("split-down");
    if (lower === "w") return simple("close-all");
    return null;
  }
  if (lower === "t") return simple("new");
  if (key === "ArrowUp") return simple("prev-session-in-tab");
  if (key === "ArrowDown") return simple("next-session-in-tab");
  if (lower === "w") return simple("close");
  if (lower === "d") return simple("split-right");
  if (lower === "j") return simple("toggle-terminal");
  if (key === "[" || e.code === "BracketLeft") return simple("back");
  if (key === "]" || e.code === "BracketRight") return simple("forward");
  if (/^[1-8]$/.test(key)) return { kind: "activate", index: Number(key) - 1 };
  if (key === "9") return { kind: "activate", index: "last" };
  return null;
}

const COMMAND_ACTIONS = new Map<string, WorkspaceAction>([
  ...Object.entries(SIMPLE_COMMANDS).map(([id, command]) => [command, simple(id as WorkspaceActionId)] as const),
  ...Object.entries(FOCUS_COMMANDS).map(([direction, command]) => [command, { kind: "focus", direction } as WorkspaceAction] as const),
  ["Tab: Activate Last", { kind: "activate", index: "last" }],
]);

/** The workspace action of a key event: an override's command first, else the built-in map. */
export function workspaceActionFor(e: KeyLike): WorkspaceAction | null {
  if (e.isComposing) return null;
  const overridden = overrideCommandFor(e);
  if (overridden) {
    if (overridden === ACTIVATE_TAB_COMMAND) {
      const digit = /^Digit([1-8])$/.exec(e.code ?? "");
      return digit ? { kind: "activate", index: Number(digit[1]) - 1 } : null;
    }
    const action = COMMAND_ACTIONS.get(overridden);
    if (action) return action;
  }
  const action = defaultWorkspaceAction(e);
  if (!action) return null;
  const command = actionCommand(action);
  return hasOverride(command) || isDisabled(command) ? null : action;
}

// ---- application commands ---------------------------------------------------------

const APP_COMMANDS: ReadonlyArray<[command: string, key: string, shift: boolean]> = [
  ["App: New Window", "n", true],
  ["App: Open Project", "o", false],
  ["App: Toggle Sidebar", "b", false],
  ["App: Toggle Session Sidebar", "b", true],
  ["App: Toggle Orvo", "i", false],
  ["App: Toggle Focus", "e", true],
  ["App: Toggle Session Panel", "o", true],
  ["App: Toggle Browser Panel", "u", true],
  ["App: Go to File", "p", false],
  ["App: Command Palette", "p", true],
  ["View: Reload", "r", true],
  ["App: Search", "k", false],
  ["App: Settings", ",", false],
  ["App: Find in Files", "f", true],
];
export const ZEN_COMMAND = "App: Zen Mode";
export const APP_COMMAND_NAMES: readonly string[] = [...APP_COMMANDS.map(([c]) => c), ZEN_COMMAND];

/** The application command of a key event, or null. */
export function appCommandFor(e: KeyLike): string | null {
  if (e.isComposing) return null;
  const overridden = overrideCommandFor(e);
  if (overridden && APP_COMMAND_NAMES.includes(overridden)) return overridden;
  if (!(e.ctrlKey || e.metaKey)) return null;
  const free = (command: string) => !hasOverride(command) && !isDisabled(command);
  if (e.altKey) {
    if (!e.shiftKey && e.code === "KeyZ" && free(ZEN_COMMAND)) return ZEN_COMMAND;
    return null;
  }
  const key = (e.key ?? "").toLowerCase();
  for (const [command, letter, shift] of APP_COMMANDS) if (letter === key && !!e.shiftKey === shift && free(command)) return command;
  return null;
}

// ---- zoom -------------------------------------------------------------------------

const ZOOM_COMMANDS: Record<ZoomAction, string> = { "zoom-in": "View: Zoom In", "zoom-out": "View: Zoom Out", "zoom-reset": "View: Reset Zoom" };

/** The zoom step of a key event: an override of a zoom command first, else Ctrl or Meta (no Alt) with the zoom keys. */
export function zoomFor(e: KeyLike): ZoomAction | null {
  if (e.isComposing) return null;
  const overridden = overrideCommandFor(e);
  for (const [action, command] of Object.entries(ZOOM_COMMANDS) as [ZoomAction, string][]) if (overridden === command) return action;
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const action = zoomActionForKey(e);
  return action && commandMatches(ZOOM_COMMANDS[action], e, true) ? action : null;
}

export type PageKey = "zoom-in" | "zoom-out" | "zoom-reset" | "hard-reload" | "bookmark";

/** The keys a browser view keeps for its page while it has the focus (Ctrl held): zoom, reload without cache, bookmark. */
export function pageKeyFor(e: KeyLike): PageKey | null {
  if (!e.ctrlKey || e.altKey || e.metaKey) return null;
  const key = e.key ?? "";
  if (key === "=" || key === "+") return "zoom-in";
  if (key === "-") return "zoom-out";
  if (key === "0") return "zoom-reset";
  if (e.shiftKey && key.toLowerCase() === "r") return "hard-reload";
  if (!e.shiftKey && key.toLowerCase() === "d") return "bookmark";
  return null;
}
