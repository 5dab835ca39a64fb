// The keys feature's public face: the shortcut table with its overrides (the
// Keybindings settings page edits them), the key map, and the window's key
// and menu dispatch the workspace root installs.

export * from "./shortcuts";
export { actionCommand, actionName, appCommandFor, APP_COMMAND_NAMES, defaultWorkspaceAction, pageKeyFor, type PageKey, workspaceActionFor, zoomFor, ZEN_COMMAND, type Direction, type WorkspaceAction, type WorkspaceActionId } from "./keyMap";
export { createKeyHandler, createThrottle, ignoredKey, installCommandKey, installKeyDispatch, MENU_EVENT_IDS, MENU_EVENTS, navigationAllowed, runMenuEvent, THROTTLE_MS, type KeyTargets, type MenuEventRoute, type MenuTargets } from "./dispatch";
