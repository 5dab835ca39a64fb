// What the sidebar asks of the workspace: the session actions of the root.
// A missing action removes its menu item, button or key.

import type { LinkedWorkItem } from "../sessionStore";
import type { PaneEdge } from "../lib/drag";

export interface OpenRequest {
  altKey?: boolean;
  newTab?: boolean;
}

export interface SidebarActions {
  openSession(id: string, request: OpenRequest): void | Promise<void>;
  prefetchSession?(id: string): void | Promise<void>;
  /** Starts a new session in the project; gives its id when known. */
  newSession?(): string | null | void;
  renameSession?(id: string, title: string): void | Promise<void>;
  pinSessions?(ids: readonly string[], pinned: boolean): void | Promise<void>;
  archiveSessions?(ids: readonly string[], archived: boolean): void | Promise<void>;
  deleteSessions?(ids: readonly string[]): void | Promise<void>;
  linkWorkItem?(id: string, item: LinkedWorkItem | null): void | Promise<void>;
  /** Opens the session, then its Session overview. */
  openSessionOverview?(id: string): void | Promise<void>;
  placeOnPane?(id: string, paneId: string, edge: PaneEdge): void;
  /** Opens a project folder (the empty state's button). */
  openProject?(): void;
}
