import { prefs } from "../lib/preferences";
import {
  ariaShortcut,
  checkShortcut,
  commandMatches,
  createKeyHandler,
  defaultShortcutsOf,
  displayShortcut,
  eventShortcut,
  filterShortcutRows,
  installShortcutNormaliser,
  KEYBINDINGS_CHANGE_EVENT,
  loadOverrides,
  MENU_EVENT_IDS,
  normalizeShortcut,
  OVERRIDES_KEY,
  runMenuEvent,
  saveOverride,
  SHORTCUT_TABLE,
  shortcutLabel,
  shortcutRows,
  subscribeShortcuts,
  workspaceActionFor,
  appCommandFor,
  zoomFor,
  createThrottle,
  type MenuTargets,
  type WorkspaceAction,
} from ".";

type Key = Partial<KeyboardEvent> & { code: string; key: string };
const key = (code: string, k: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}): Key => ({
  code,
  key: k,
  ctrlKey: !!mods.ctrl,
  altKey: !!mods.alt,
  shiftKey: !!mods.shift,
  metaKey: !!mods.meta,
});
const ctrl = { ctrl: true };

beforeEach(() => localStorage.clear());

describe("the shortcut table", () => {
  it("lists every row in order with its defaults, and reads the defaults back in canonical form", () => {
    expect(SHORTCUT_TABLE).toHaveLength(56);
    expect(SHORTCUT_TABLE.filter((r) => !r.fixed)).toHaveLength(55);
    expect(SHORTCUT_TABLE[0]).toEqual({ command: "App: Settings", keys: "Ctrl+,", when: "Always", fixed: false });
    expect(SHORTCUT_TABLE.map((r) => r.command).slice(7, 9)).toEqual(["App: Quick Composer", "App: Share Bar"]);
    expect(SHORTCUT_TABLE.at(-1)?.command).toBe("Editor: Replace");
    const cases: [string, string[]][] = [
      ["Tab: New", ["Control+KeyT"]],
      ["View: Zoom In", ["Control+Equal"]],
      ["View: Zoom Out", ["Control+Minus"]],
      ["Tab: Next", ["Control+Shift+BracketRight"]],
      ["Tab: Cycle Previous", ["Control+Shift+Tab"]],
      ["App: Zen Mode", ["Control+Option+KeyZ"]],
      ["View: Toggle Menu Bar", ["Option+KeyO"]],
      ["Session: Next", ["Control+Shift+ArrowDown"]],
      ["Terminal: New", ["Control+Backquote"]],
      ["App: Quick Composer", ["Control+Shift+Space"]],
      ["App: Share Bar", ["Control+Option+KeyH"]],
      ["Session: Stop", []],
      ["Unknown", []],
    ];
    for (const [command, expected] of cases) expect(defaultShortcutsOf(command), command).toEqual(expected);
    expect(defaultShortcutsOf("Tab: Activate 1–8")).toEqual(Array.from({ length: 8 }, (_, i) => `Control+Digit${i + 1}`));
    for (const row of SHORTCUT_TABLE) if (!row.fixed) expect(defaultShortcutsOf(row.command).length, row.command).toBeGreaterThan(0);
  });

  it("normalizes, formats and reads key events by the canonical rules", () => {
    const cases: [unknown, string | null][] = [
      ["Shift+Control+KeyY", "Control+Shift+KeyY"],
      ["Option+Command+F12", "Command+Option+F12"],
      ["Shift+KeyY", null],
      ["Control+Control+KeyY", null],
      ["Control+Y", null],
      ["Control", null],
      ["", null],
      [42, null],
    ];
    for (const [text, expected] of cases) expect(normalizeShortcut(text), String(text)).toBe(expected);
    expect(displayShortcut("Control+Shift+KeyY")).toBe("Ctrl+Shift+Y");
    expect(displayShortcut("Command+Option+Backspace")).toBe("Win+Alt+Delete");
    expect(displayShortcut("Control+NumpadEnter")).toBe("Ctrl+Return");
    expect(ariaShortcut("Command+Option+Digit3")).toBe("Meta+Alt+3");
    expect(eventShortcut(key("KeyY", "Y", { ctrl: true, shift: true }))).toBe("Control+Shift+KeyY");
    expect(eventShortcut(key("KeyY", "y", { shift: true }))).toBeNull();
    expect(eventShortcut(key("NumpadAdd", "+", ctrl))).toBeNull();
  });
});

describe("overrides", () => {
  it("rebinds, disables and resets, with the failures of the check", () => {
    expect(saveOverride("Tab: New", { kind: "set", shortcut: "Control+Shift+KeyY" })).toMatchObject({ ok: true });
    expect(workspaceActionFor(key("KeyT", "t", ctrl))).toBeNull();
    expect(workspaceActionFor(key("KeyY", "Y", { ctrl: true, shift: true }))).toEqual({ kind: "simple", id: "new" });
    expect(shortcutLabel("Tab: New")).toBe("Ctrl+Shift+Y");
    saveOverride("Tab: New", { kind: "reset" });
    expect(localStorage.getItem(OVERRIDES_KEY)).toBeNull();
    expect(workspaceActionFor(key("KeyT", "t", ctrl))).toEqual({ kind: "simple", id: "new" });

    const failures: [string, string, string][] = [
      ["Tab: Close All", "Control+KeyT", "Already used by Tab: New"],
      ["Tab: Close All", "Shift+KeyT", "That combination is not a valid shortcut"],
      ["Tab: Activate 1–8", "Control+KeyQ", "Tab: Activate 1–8 needs a number key from 1 to 8"],
    ];
    for (const [command, shortcut, error] of failures) {
      expect(saveOverride(command, { kind: "set", shortcut })).toEqual({ ok: false, error });
      expect(loadOverrides()).toEqual({});
    }

    expect(saveOverride("Tab: Activate 1–8", { kind: "set", shortcut: "Option+Digit3" }).ok).toBe(true);
    expect(workspaceActionFor(key("Digit3", "3", { alt: true }))).toEqual({ kind: "activate", index: 2 });
    expect(workspaceActionFor(key("Digit1", "1", ctrl))).toBeNull();
    expect(workspaceActionFor(key("Digit9", "9", ctrl))).toEqual({ kind: "activate", index: "last" });

    saveOverride("Pane: Split Right", { kind: "disable" });
    expect(workspaceActionFor(key("KeyD", "d", ctrl))).toBeNull();
    expect(shortcutLabel("Pane: Split Right")).toBeNull();
    expect(shortcutRows().find((r) => r.command === "Pane: Split Right")?.keys).toBe("Disabled");
    expect(commandMatches("Pane: Split Right", key("KeyD", "d", ctrl), true)).toBe(false);
  });

  it("reads unreadable or foreign entries as none, and reports a storage failure", () => {
    const stored: [string, object][] = [
      ["not json", {}],
      ["[1,2]", {}],
      [JSON.stringify({ "Tab: New": { shortcut: "Shift+KeyQ", disabled: true }, "Nope: Nothing": { disabled: true }, "Session: Stop": { disabled: true }, "Tab: Back": 3 }), { "Tab: New": { disabled: true } }],
    ];
    for (const [raw, expected] of stored) {
      localStorage.setItem(OVERRIDES_KEY, raw);
      expect(loadOverrides(), raw).toEqual(expected);
    }
    localStorage.clear();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    try {
      expect(saveOverride("Tab: New", { kind: "disable" })).toEqual({ ok: false, error: "Could not save shortcuts" });
    } finally {
      setItem.mockRestore();
    }
    expect(loadOverrides()).toEqual({});
  });

  it("tells subscribers of changes here and in other windows", () => {
    const heard = vi.fn();
    const off = subscribeShortcuts(heard);
    saveOverride("Tab: New", { kind: "disable" });
    window.dispatchEvent(new StorageEvent("storage", { key: OVERRIDES_KEY }));
    window.dispatchEvent(new StorageEvent("storage", { key: "orvex.other" }));
    off();
    window.dispatchEvent(new CustomEvent(KEYBINDINGS_CHANGE_EVENT));
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("checks the global shortcut preferences against the table", () => {
    installShortcutNormaliser();
    expect(prefs.quickComposerShortcut.save("Control+KeyT")).toEqual({ ok: false, error: "Already used by Tab: New" });
    expect(localStorage.getItem("orvex.quickComposerShortcut")).toBeNull();
    expect(prefs.quickComposerShortcut.save("Shift+Control+KeyQ")).toEqual({ ok: true, value: "Control+Shift+KeyQ" });
    expect(prefs.quickComposerShortcut.load()).toBe("Control+Shift+KeyQ");
    expect(checkShortcut("Tab: New", "Control+Shift+KeyQ")).toEqual({ ok: false, error: "Already used by App: Quick Composer" });
    expect(prefs.shareBarShortcut.save("Control+Option+KeyZ")).toEqual({ ok: false, error: "Already used by App: Zen Mode" });
  });

  it("filters rows by command, keys or when text", () => {
    expect(filterShortcutRows(shortcutRows(), "  zen ").map((r) => r.command)).toEqual(["App: Zen Mode"]);
    expect(filterShortcutRows(shortcutRows(), "editorfocus").map((r) => r.command)).toEqual(["Pane: Split Right", "Pane: Split Down", "Editor: Find", "Editor: Replace"]);
    expect(filterShortcutRows(shortcutRows(), "")).toHaveLength(56);
  });
});

describe("the key map", () => {
  it("maps the built-in keys to workspace actions, application commands and zoom steps", () => {
    const actions: [Key, WorkspaceAction | null][] = [
      [key("KeyT", "t", { ctrl: true, alt: true }), { kind: "simple", id: "close-others" }],
      [key("ArrowLeft", "ArrowLeft", { ctrl: true, alt: true }), { kind: "focus", direction: "left" }],
      [key("Tab", "Tab", { ctrl: true, shift: true }), { kind: "simple", id: "cycle-prev" }],
      [key("Backquote", "~", { ctrl: true, shift: true }), { kind: "simple", id: "new-terminal-tab" }],
      [key("BracketRight", "}", { ctrl: true, shift: true }), { kind: "simple", id: "next" }],
      [key("ArrowDown", "ArrowDown", { ctrl: true, shift: true }), { kind: "simple", id: "next-session" }],
      [key("KeyW", "W", { meta: true, shift: true }), { kind: "simple", id: "close-all" }],
      [key("BracketLeft", "[", ctrl), { kind: "simple", id: "back" }],
      [key("KeyJ", "j", ctrl), { kind: "simple", id: "toggle-terminal" }],
      [key("KeyT", "t", {}), null],
      [key("KeyP", "p", ctrl), null],
    ];
    for (const [e, expected] of actions) expect(workspaceActionFor(e), JSON.stringify(e)).toEqual(expected);
    expect(workspaceActionFor({ ...key("KeyA", "A", { ctrl: true, shift: true }), repeat: true })).toBeNull();
    expect(workspaceActionFor({ ...key("KeyT", "t", ctrl), isComposing: true })).toBeNull();

    const commands: [Key, string | null][] = [
      [key("KeyP", "p", ctrl), "App: Go to File"],
      [key("KeyP", "P", { ctrl: true, shift: true }), "App: Command Palette"],
      [key("KeyZ", "z", { ctrl: true, alt: true }), "App: Zen Mode"],
      [key("KeyN", "n", { ctrl: true, alt: true }), null],
      [key("Comma", ",", ctrl), "App: Settings"],
      [key("KeyR", "R", { ctrl: true, shift: true }), "View: Reload"],
      [key("KeyP", "p", {}), null],
    ];
    for (const [e, expected] of commands) expect(appCommandFor(e), JSON.stringify(e)).toBe(expected);
    saveOverride("App: Zen Mode", { kind: "set", shortcut: "Control+Shift+KeyM" });
    expect(appCommandFor(key("KeyZ", "z", { ctrl: true, alt: true }))).toBeNull();
    expect(appCommandFor(key("KeyM", "M", { ctrl: true, shift: true }))).toBe("App: Zen Mode");

    expect(zoomFor(key("Equal", "=", ctrl))).toBe("zoom-in");
    expect(zoomFor(key("NumpadSubtract", "-", ctrl))).toBe("zoom-out");
    expect(zoomFor(key("Digit0", "0", { ctrl: true, alt: true }))).toBeNull();
  });
});

function dispatcherTargets(overrides: Partial<MenuTargets> = {}) {
  const ran: string[] = [];
  const targets: MenuTargets = {
    focusMode: () => false,
    surfaceOpen: () => false,
    sessionFocused: () => true,
    dockFocused: () => false,
    runAction: (a) => ran.push(a.kind === "simple" ? a.id : a.kind === "focus" ? `focus-${a.direction}` : `activate-${a.index}`),
    runCommand: (c) => ran.push(c),
    zoom: (z) => ran.push(z),
    openView: (v) => ran.push(`view:${v}`),
    setAutosave: (v) => ran.push(`autosave:${v}`),
    ...overrides,
  };
  return { ran, targets };
}

function press(handler: (e: KeyboardEvent) => void, init: KeyboardEventInit & { at?: number }, target: Element = document.body): KeyboardEvent {
  const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  Object.defineProperty(e, "target", { value: target });
  Object.defineProperty(e, "timeStamp", { value: init.at ?? 0 });
  handler(e);
  return e;
}

describe("the key handler", () => {
  afterEach(() => (document.body.innerHTML = ""));

  it("runs the same action once within 80 ms of the presses, however late the page handles them", () => {
    let now = 0;
    const { ran, targets } = dispatcherTargets();
    const handler = createKeyHandler(targets, createThrottle(() => now));
    press(handler, { code: "KeyT", key: "t", ctrlKey: true, at: 1000 });
    now = 5000;
    const second = press(handler, { code: "KeyT", key: "t", ctrlKey: true, at: 1050 });
    expect(second.defaultPrevented).toBe(true);
    press(handler, { code: "KeyT", key: "t", ctrlKey: true, at: 1200 });
    press(handler, { code: "KeyW", key: "w", ctrlKey: true, at: 1210 });
    expect(ran).toEqual(["new", "new", "close"]);
    const menu = createThrottle(() => now);
    expect([menu("new"), menu("new"), (now += 81) && menu("new")]).toEqual([true, false, true]);
  });

  it("leaves a browser view's page keys to the view", () => {
    document.body.innerHTML = `<section data-page-keys="true"><button id="in"></button></section><button id="out"></button>`;
    const { ran, targets } = dispatcherTargets();
    const handler = createKeyHandler(targets, () => true);
    const inside = document.getElementById("in")!;
    const keys = [
      { code: "KeyD", key: "d", ctrlKey: true },
      { code: "Equal", key: "=", ctrlKey: true },
      { code: "Digit0", key: "0", ctrlKey: true },
      { code: "KeyR", key: "R", ctrlKey: true, shiftKey: true },
    ];
    for (const key of keys) expect(press(handler, key, inside).defaultPrevented).toBe(false);
    expect(ran).toEqual([]);
    press(handler, { code: "KeyD", key: "d", ctrlKey: true }, document.getElementById("out")!);
    press(handler, { code: "KeyT", key: "t", ctrlKey: true }, inside);
    expect(ran).toEqual(["split-right", "new"]);
  });

  it("applies the guards of where the key was pressed", () => {
    document.body.innerHTML = `
      <textarea data-composer data-composer-empty="false" id="full"></textarea>
      <textarea data-composer data-composer-empty="true" id="empty"></textarea>
      <div class="cm-editor"><div id="code" contenteditable="true"></div></div>
      <div class="orvex-terminal"><textarea id="term"></textarea></div>
      <button id="recorder" data-shortcut-recorder-active="true"></button>`;
    const at = (id: string) => document.getElementById(id)!;
    const { ran, targets } = dispatcherTargets();
    const handler = createKeyHandler(targets, () => true);
    const down = { code: "ArrowDown", key: "ArrowDown", ctrlKey: true, shiftKey: true };
    press(handler, down, at("full"));
    press(handler, down, at("empty"));
    press(handler, { code: "KeyD", key: "d", ctrlKey: true }, at("code"));
    const back = press(handler, { code: "BracketLeft", key: "[", ctrlKey: true }, at("term"));
    press(handler, { code: "KeyK", key: "k", ctrlKey: true }, at("term"));
    press(handler, { code: "KeyD", key: "d", ctrlKey: true }, document.body);
    at("recorder").focus();
    press(handler, { code: "KeyT", key: "t", ctrlKey: true }, at("recorder"));
    press(handler, { code: "KeyT", key: "t", ctrlKey: true, isComposing: true });
    expect(back.defaultPrevented).toBe(false);
    expect(ran).toEqual(["next-session", "split-right"]);
  });

  it("in focus mode runs only new and close; with a surface open no navigation", () => {
    const { ran, targets } = dispatcherTargets({ focusMode: () => true, surfaceOpen: () => true });
    const handler = createKeyHandler(targets, () => true);
    press(handler, { code: "KeyD", key: "d", ctrlKey: true });
    press(handler, { code: "KeyW", key: "w", ctrlKey: true });
    press(handler, { code: "KeyT", key: "t", ctrlKey: true });
    press(handler, { code: "ArrowUp", key: "ArrowUp", ctrlKey: true, shiftKey: true });
    press(handler, { code: "KeyK", key: "k", ctrlKey: true });
    expect(ran).toEqual(["close", "new", "App: Search"]);
  });

  it("archives only with a focused session and no overlay, and leaves zoom to an open image zoom", () => {
    const { ran, targets } = dispatcherTargets();
    const handler = createKeyHandler(targets, () => true);
    const archive = { code: "KeyA", key: "A", ctrlKey: true, shiftKey: true };
    document.body.innerHTML = `<div role="dialog">open</div>`;
    Object.defineProperty(HTMLElement.prototype, "getClientRects", { configurable: true, value: () => [{}] });
    press(handler, archive);
    document.body.innerHTML = `<div role="dialog" hidden>closed</div><div data-image-zoom></div>`;
    press(handler, archive);
    press(handler, { code: "Equal", key: "=", ctrlKey: true });
    document.body.innerHTML = "";
    press(handler, { code: "Equal", key: "=", ctrlKey: true });
    expect(ran).toEqual(["archive-session", "zoom-in"]);
  });

  it("gives the in-page find the key before the application commands", () => {
    const { ran, targets } = dispatcherTargets({ inPageFind: (e) => e.key === "k" });
    const handler = createKeyHandler(targets, () => true);
    press(handler, { code: "KeyK", key: "k", ctrlKey: true });
    press(handler, { code: "KeyO", key: "o", ctrlKey: true });
    expect(ran).toEqual(["App: Open Project"]);
  });
});

describe("menu events", () => {
  it("maps every item id of the native menu to its action", () => {
    expect(MENU_EVENT_IDS).toHaveLength(36);
    const { ran, targets } = dispatcherTargets();
    const cases: [string, unknown, string][] = [
      ["new_tab", null, "new"],
      ["close_tab", null, "close"],
      ["focus_up", null, "focus-up"],
      ["toggle_sidebar", null, "App: Toggle Sidebar"],
      ["open_command_palette", null, "App: Command Palette"],
      ["sidebar_opacity", null, "view:appearance"],
      ["open_model_picker", null, "view:model-picker"],
      ["toggle_autosave", true, "autosave:true"],
      ["zoom_reset", null, "zoom-reset"],
    ];
    for (const [id, payload] of cases) expect(runMenuEvent(id, payload, targets, () => true), id).toBe(true);
    expect(runMenuEvent("quit", null, targets, () => true)).toBe(false);
    expect(ran).toEqual(cases.map(([, , r]) => r));
  });
});
