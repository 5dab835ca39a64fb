// The window's one key handler (capture phase) and the application menu's
// events: both turn into the workspace's actions, through the guards that say
// where a key counts, and a throttle that runs the same action once per 80 ms.

import { actionName, appCommandFor, pageKeyFor, workspaceActionFor, zoomFor, type Direction, type WorkspaceAction, type WorkspaceActionId } from "./keyMap";
import type { ZoomAction } from "../lib/appearance/typography";
import { commandMatches } from "./shortcuts";

/** What the workspace root gives the dispatcher: its live state and its actions. */
export interface KeyTargets {
  /** Focus mode is on (Zen included). */
  focusMode(): boolean;
  /** A full-window surface (search, inbox, records, automations, whiteboard, ClickUp, browser, settings) is open. */
  surfaceOpen(): boolean;
  /** The surfaces that keep the in-page find from the key (records other than the kanban pane count). */
  findBlockingSurfaceOpen?(): boolean;
  /** The active tab exists, is not diff-focused, the dock is not focused, and its focused leaf is a session. */
  sessionFocused(): boolean;
  /** The keyboard focus is inside the project's terminal dock. */
  dockFocused(): boolean;
  /** Runs a workspace action (focus mode has already been applied). */
  runAction(action: WorkspaceAction, e: KeyboardEvent | null): void;
  /** Runs an application command by its name. */
  runCommand(command: string): void;
  zoom(action: ZoomAction): void;
  /** The in-page find: true when it took the key. */
  inPageFind?(e: KeyboardEvent): boolean;
}

export const THROTTLE_MS = 80;

/**
 * Runs each name at most once per 80 ms. Keys pass their event's time stamp
 * (when the key was pressed, not when the page got to it), so two presses in
 * quick succession count as such even while the page is busy in between.
 */
export function createThrottle(now: () => number = () => performance.now()) {
  let last: { name: string; at: number } | null = null;
  return (name: string, at?: number): boolean => {
    const t = at ?? now();
    // Key time stamps and the page clock may differ in origin: only a near time counts as a repeat.
    if (last && last.name === name && Math.abs(t - last.at) < THROTTLE_MS) return false;
    last = { name, at: t };
    return true;
  };
}

// ---- where the key was pressed ------------------------------------------------------

const asElement = (target: EventTarget | null): Element | null => (target instanceof Element ? target : null);

const FIELD = "input, textarea, select, [contenteditable=''], [contenteditable='true'], [contenteditable='plaintext-only']";
const CODE_EDITOR = ".cm-editor";
const TERMINAL = ".orvex-terminal";
const PICKER = "[data-model-picker], [data-file-picker], [data-branch-picker], [data-skill-picker], [data-mention-picker], [data-app-search]";
const DIALOG = "[role='dialog'], [role='alertdialog'], dialog";

function inField(el: Element | null): boolean {
  return !!el?.closest(FIELD) || (el instanceof HTMLElement && el.isContentEditable);
}
const inTerminal = (el: Element | null) => !!el?.closest(TERMINAL);
const inCodeEditor = (el: Element | null) => !!el?.closest(CODE_EDITOR);
const inEmptyComposer = (el: Element | null) => el instanceof HTMLTextAreaElement && el.getAttribute("data-composer-empty") === "true";

function shown(el: Element): boolean {
  if (el.closest("[hidden], [inert], [aria-hidden='true']")) return false;
  return !(el instanceof HTMLElement) || el.getClientRects().length > 0 || typeof el.getClientRects !== "function";
}

/** A visible popover, dialog, alert dialog, menu or skill or mention picker. */
function overlayVisible(doc: Document): boolean {
  const candidates = doc.querySelectorAll("[data-popover-side], [role='dialog'], [role='alertdialog'], [role='menu'], [data-skill-picker], [data-mention-picker]");
  for (const el of candidates) if (shown(el)) return true;
  return false;
}

/** Session and project navigation keys count outside fields, editors, terminals, dialogs and pickers, or in an empty composer. */
export function navigationAllowed(target: Element | null): boolean {
  if (inEmptyComposer(target)) return true;
  if (!target) return true;
  return !(inField(target) || inCodeEditor(target) || inTerminal(target) || target.closest(DIALOG) || target.closest(PICKER));
}

function archiveAllowed(e: KeyboardEvent, targets: KeyTargets): boolean {
  if (e.defaultPrevented || targets.dockFocused() || targets.surfaceOpen() || !targets.sessionFocused()) return false;
  const el = asElement(e.target);
  if (el && (inCodeEditor(el) || inTerminal(el))) return false;
  if (el && inField(el) && !el.closest("[data-composer]")) return false;
  return !overlayVisible(el?.ownerDocument ?? document);
}

const NAVIGATION: ReadonlySet<WorkspaceActionId> = new Set(["prev-session", "next-session", "prev-session-in-tab", "next-session-in-tab", "prev-project", "next-project"]);

/** Keys left to the element they were pressed in. */
function leftToTarget(action: WorkspaceAction, e: KeyboardEvent): boolean {
  const el = asElement(e.target);
  if (!el) return false;
  const ctrlOnly = e.ctrlKey && !e.metaKey;
  if (action.kind === "simple") {
    if ((action.id === "back" || action.id === "forward") && ctrlOnly && inTerminal(el)) return true;
    if ((action.id === "split-right" || action.id === "split-down") && el.closest(".cm-editor, .excalidraw")) return true;
  }
  if (action.kind === "activate" && el.closest(PICKER) && !el.closest(".layout-inset [data-app-search]")) return true;
  return false;
}

/** When the key was pressed, on the page's clock (events without a time stamp count as now). */
function pressedAt(e: KeyboardEvent): number | undefined {
  return e.timeStamp > 0 ? e.timeStamp : undefined;
}

/** Whether the dispatcher ignores the key altogether (a shortcut recorder has focus, or text is being composed). */
export function ignoredKey(e: KeyboardEvent): boolean {
  if (e.isComposing || e.keyCode === 229) return true;
  const active = (asElement(e.target)?.ownerDocument ?? document).activeElement;
  return active?.getAttribute("data-shortcut-recorder-active") === "true";
}

/** The window's key handler; install it on the window in the capture phase. */
export function createKeyHandler(targets: KeyTargets, throttle: (name: string, at?: number) => boolean = createThrottle()) {
  return (e: KeyboardEvent): void => {
    if (ignoredKey(e)) return;
    // A browser view with an opened page takes its page keys itself.
    if (pageKeyFor(e) && asElement(e.target)?.closest("[data-page-keys]")) return;
    const zoom = zoomFor(e);
    if (zoom) {
      if (document.querySelector("[data-image-zoom]")) return;
      e.preventDefault();
      e.stopPropagation();
      targets.zoom(zoom);
      return;
    }
    const action = workspaceActionFor(e);
    if (action) {
      if (action.kind === "simple" && action.id === "archive-session") {
        if (e.repeat || !archiveAllowed(e, targets)) return;
        e.preventDefault();
        e.stopPropagation();
        if (throttle(actionName(action), pressedAt(e))) targets.runAction(action, e);
        return;
      }
      if (action.kind === "simple" && NAVIGATION.has(action.id) && (targets.surfaceOpen() || !navigationAllowed(asElement(e.target)))) return;
      if (leftToTarget(action, e)) return;
      e.preventDefault();
      e.stopPropagation();
      if (targets.focusMode() && !(action.kind === "simple" && (action.id === "new" || action.id === "close"))) return;
      if (throttle(actionName(action), pressedAt(e))) targets.runAction(action, e);
      return;
    }
    const el = asElement(e.target);
    const findBlocked = (targets.findBlockingSurfaceOpen ?? targets.surfaceOpen)() || !!el?.closest("[data-session-drop], [data-agent-tab]");
    if (!findBlocked && targets.inPageFind?.(e)) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    const command = appCommandFor(e);
    if (!command) return;
    if (command === "App: Search" && e.ctrlKey && !e.metaKey && inTerminal(el)) return;
    e.preventDefault();
    e.stopPropagation();
    if (throttle(command, pressedAt(e))) targets.runCommand(command);
  };
}

// ---- the application menu -------------------------------------------------------------

/** What a native menu event does. */
export type MenuEventRoute =
  | { kind: "action"; action: WorkspaceAction }
  | { kind: "command"; command: string }
  | { kind: "view"; view: "search" | "inbox" | "notes" | "settings" | "appearance" | "find" | "model-picker" | "updates" }
  | { kind: "autosave" }
  | { kind: "zoom"; zoom: ZoomAction };

const act = (id: WorkspaceActionId): MenuEventRoute => ({ kind: "action", action: { kind: "simple", id } });
const focus = (direction: Direction): MenuEventRoute => ({ kind: "action", action: { kind: "focus", direction } });

export const MENU_EVENTS: Readonly<Record<string, MenuEventRoute>> = {
  new_tab: act("new"),
  close_other_tabs: act("close-others"),
  close_all_tabs: act("close-all"),
  close_tab: act("close"),
  toggle_autosave: { kind: "autosave" },
  next_tab: act("next"),
  prev_tab: act("prev"),
  back_tab: act("back"),
  forward_tab: act("forward"),
  split_right: act("split-right"),
  split_down: act("split-down"),
  new_terminal: act("new-terminal"),
  new_terminal_tab: act("new-terminal-tab"),
  toggle_terminal: act("toggle-terminal"),
  focus_left: focus("left"),
  focus_right: focus("right"),
  focus_up: focus("up"),
  focus_down: focus("down"),
  toggle_sidebar: { kind: "command", command: "App: Toggle Sidebar" },
  toggle_session_sidebar: { kind: "command", command: "App: Toggle Session Sidebar" },
  open_project: { kind: "command", command: "App: Open Project" },
  go_to_file: { kind: "command", command: "App: Go to File" },
  open_command_palette: { kind: "command", command: "App: Command Palette" },
  reload: { kind: "command", command: "View: Reload" },
  open_search: { kind: "view", view: "search" },
  open_inbox: { kind: "view", view: "inbox" },
  open_notes: { kind: "view", view: "notes" },
  open_settings: { kind: "view", view: "settings" },
  check_for_updates: { kind: "view", view: "updates" },
  sidebar_opacity: { kind: "view", view: "appearance" },
  find_in_project: { kind: "command", command: "App: Find in Files" },
  find: { kind: "view", view: "find" },
  open_model_picker: { kind: "view", view: "model-picker" },
  zoom_in: { kind: "zoom", zoom: "zoom-in" },
  zoom_out: { kind: "zoom", zoom: "zoom-out" },
  zoom_reset: { kind: "zoom", zoom: "zoom-reset" },
};

export const MENU_EVENT_IDS: readonly string[] = Object.keys(MENU_EVENTS);

export interface MenuTargets extends KeyTargets {
  openView(view: Extract<MenuEventRoute, { kind: "view" }>["view"]): void;
  setAutosave(value: boolean): void;
}

/** Runs one menu event: the action rows through the key throttle, the views directly. */
export function runMenuEvent(id: string, payload: unknown, targets: MenuTargets, throttle: (name: string) => boolean): boolean {
  const route = MENU_EVENTS[id];
  if (!route) return false;
  switch (route.kind) {
    case "action":
      if (targets.focusMode() && !(route.action.kind === "simple" && (route.action.id === "new" || route.action.id === "close"))) return true;
      if (throttle(actionName(route.action))) targets.runAction(route.action, null);
      return true;
    case "command":
      if (throttle(route.command)) targets.runCommand(route.command);
      return true;
    case "view":
      targets.openView(route.view);
      return true;
    case "autosave":
      if (typeof payload === "boolean") targets.setAutosave(payload);
      return true;
    case "zoom":
      targets.zoom(route.zoom);
      return true;
  }
}

/** Installs the key handler and the menu listeners; returns the function that removes them. */
export function installKeyDispatch(targets: MenuTargets, listenTo: (event: string, handler: (payload: unknown) => void) => () => void): () => void {
  const throttle = createThrottle();
  const onKey = createKeyHandler(targets, throttle);
  window.addEventListener("keydown", onKey, true);
  const offs = MENU_EVENT_IDS.map((id) => listenTo(id, (payload) => void runMenuEvent(id, payload, targets, throttle)));
  return () => {
    window.removeEventListener("keydown", onKey, true);
    for (const off of offs) off();
  };
}

/** A window key listener for a command a view handles itself, with its default match; returns the remover. */
export function installCommandKey(command: string, defaultMatch: (e: KeyboardEvent) => boolean, run: () => void): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (ignoredKey(e) || e.repeat) return;
    if (!commandMatches(command, e, defaultMatch(e))) return;
    e.preventDefault();
    run();
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
