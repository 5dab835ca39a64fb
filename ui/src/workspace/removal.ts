// The one place where the window's conversation removal, the purge of a
// project's data and the move of a project's settings plug in. Until a
// planner is provided, removal archives or deletes the stored conversation
// and takes its panes out of the window; purge and settings move do nothing.

import { closeLeaf, createSessionTab, leafIds, resetTabToSession, type WorkspaceTab } from "./model";
import { newSession, type Session } from "./sessions";

export type RemovalMode = "archive" | "delete";

export interface RemovalRequest {
  sessionId: string;
  mode: RemovalMode;
  origin: "ui" | "cli";
  /** The user already agreed (a multi-delete, the command line): no further question. */
  confirmed: boolean;
  /** Everything the window holds; the result replaces tabs and sessions. */
  tabs: WorkspaceTab[];
  sessions: Session[];
  activeTabId: string;
  replacement: () => Session;
  archive(sessionId: string): Promise<void>;
  remove(sessionId: string): Promise<void>;
}

export interface RemovalResult {
  tabs: WorkspaceTab[];
  sessions: Session[];
  activeTabId: string;
}

export type ConversationRemover = (request: RemovalRequest) => Promise<RemovalResult>;

export interface ProjectDataServices {
  createConversationRemover(): ConversationRemover;
  purgeProjectData(folder: string): Promise<void>;
  moveProjectSettings(fromCwd: string, toCwd: string): Promise<void>;
}

/** The stored conversation goes, then its panes leave the tabs (a tab left empty gets a fresh session). */
const storeOnlyRemover: ConversationRemover = async (request) => {
  if (request.mode === "archive") await request.archive(request.sessionId);
  else await request.remove(request.sessionId);
  let sessions = request.sessions.filter((s) => s.id !== request.sessionId);
  let tabs: WorkspaceTab[] = [];
  for (const tab of request.tabs) {
    if (!leafIds(tab.layout).includes(request.sessionId)) {
      tabs.push(tab);
      continue;
    }
    const closed = closeLeaf(tab, request.sessionId);
    if (closed) tabs.push(closed);
    else if (request.tabs.length > 1) continue;
    else {
      const fresh = request.replacement();
      sessions = [...sessions, fresh];
      tabs.push(resetTabToSession(tab, fresh.id));
    }
  }
  if (tabs.length === 0) {
    const fresh = request.replacement();
    sessions = [...sessions, fresh];
    tabs = [createSessionTab(fresh.id)];
  }
  const activeTabId = tabs.some((t) => t.id === request.activeTabId) ? request.activeTabId : tabs[0].id;
  return { tabs, sessions, activeTabId };
};

let provided: ProjectDataServices | null = null;

/** The removal planner, purge and settings move of the program, handed in at start. */
export function provideProjectDataServices(services: ProjectDataServices | null): void {
  provided = services;
}

export function conversationRemover(): ConversationRemover {
  return provided?.createConversationRemover() ?? storeOnlyRemover;
}

export function purgeProjectData(folder: string): Promise<void> {
  return provided ? provided.purgeProjectData(folder) : Promise.resolve();
}

export function moveProjectSettings(fromCwd: string, toCwd: string): Promise<void> {
  return provided ? provided.moveProjectSettings(fromCwd, toCwd) : Promise.resolve();
}

/** A replacement like the removed session: its harness and settings, in its folder. */
export function replacementFor(s: Session | undefined, folder: string): Session {
  return newSession({ harness: s?.harness, model: s?.model, runtimeMode: s?.runtimeMode, modelSettings: s?.modelSettings, cwd: s?.cwd || folder });
}
