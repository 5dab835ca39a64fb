// The window's root: the page's App, the workspace root view with its title
// bar and pane grid, the boot and restore of a window, and the actions and
// feature wiring the root implements the kernel's interfaces with.

export { App, type PageName } from "./App";
export { WorkspaceRoot } from "./views/WorkspaceRoot";
export { loadBootData, persistResumedForQuit, type BootData } from "./boot";
export { takeInstalledUpdate, homeDir } from "./services";
export { createWorkspaceActions } from "./actions";
export { installAsideLink } from "./asideHost";
export { installNotificationSettings } from "./views/notificationsWiring";
