// The left side of the workspace: the session sidebar with its rows, groups,
// folders, filters and search, and the sidebar frame around it (width,
// tabs, drawer, working agents).
import { registerSettingsPage } from "../settings";
import { ArchivePage } from "./views/ArchivePage";

export type { SidebarActions, OpenRequest } from "./actions";
export * from "./filters";
export * from "./folders";
export * from "./rowState";
export * from "./selection";
export * from "./sessionList";
export * from "./frame";
export * from "./workingAgents";
export { activeRunKey } from "./runKey";
export { registerLeadAgents, type LeadAgentsProps, type LeadAgentsViews } from "./leadAgents";
export * from "./remoteSessions";
export { createSidebarState, useSidebar, type SidebarDeps, type SidebarState, type SidebarStore } from "./sidebarState";
export { SessionSidebar, emptyText, sessionMenuEntries, type ReminderActions, type SessionSidebarProps } from "./views/SessionSidebar";
export { SessionRow, type SessionRowProps } from "./views/SessionRow";
export { Menu, type MenuEntry } from "./views/Menu";
export { SessionFilterMenu, SessionSearchHeader, type SessionFilterMenuProps, type SessionSearchHeaderProps } from "./views/SessionSearchHeader";
export { SidebarFrame, type SidebarFrameProps } from "./views/SidebarFrame";
export { WorkingAgentsPanel } from "./views/WorkingAgentsPanel";
export { TitleText } from "./views/TitleText";

let pagesInstalled = false;

/** Registers the Archive page (archived projects and conversations) with the settings. */
export function installSidebarPages(): void {
  if (pagesInstalled) return;
  pagesInstalled = true;
  registerSettingsPage("archive", { component: ArchivePage });
}
export { ChatsList, type ChatLists, type ChatsListProps } from "./views/ChatsList";
export { chatMenuEntries, CHATS_EMPTY_TEXT, mergeChats } from "./chatsList";
