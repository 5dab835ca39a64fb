// The Task Manager: the view of all tasks with its list, table and board,
// the task editor, task tabs in the panes, and the openers other features
// call (the app requests, the menus, Focus and Zen).
export { closeTaskManager, configureTaskTabs, openTaskManager, openTaskTab, registerTaskTabOpener, TasksSurface, TasksTool, taskManagerOpen } from "./surface";
export { TaskStatusIcon } from "./views/TaskPieces";
