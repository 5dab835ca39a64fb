// ClickUp: the client of the core's ClickUp commands, the window's task
// store, the page with its panels, and the agents' ClickUp actions.
export { ClickupError, clickupClient, readClickupError, type ClickupTask, type ClickupList, type ClickupUser } from "./client";
export { readClickupConfig, writeClickupConfig, subscribeClickupConfig, parseClickupListRef, type ClickupConfig } from "./config";
export { clickupStore, createClickupStore, type ClickupStore } from "./store";
export { clickupAgentService, createClickupActions } from "./actions";
export { ClickupSurface, openClickup, closeClickup, clickupOpen } from "./surface";
export type { ClickupOrvo, ClickupViewProps } from "./views/ClickupView";
