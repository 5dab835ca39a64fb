// The palette feature's public face: the in-window menu bar and the
// go-to-file / command palette the workspace root draws.

export { MenuBar, type MenuBarProps } from "./MenuBar";
export { FilePalette, type FilePaletteProps } from "./FilePalette";
export { loadMenuBarVisible, menuEntries, MENU_BAR_VISIBLE_KEY, saveMenuBarVisible, type MenuBarViews } from "./menuBar";
export { commandRows, fileRows, loadPaletteFiles, paletteStatus, PALETTE_COMMANDS, type PaletteCommand } from "./paletteState";
