// The chats of one project for its picker: loaded from the session store,
// live and visible ones, newest first.

import { pathKey, projectName } from "../lib/paths";
import type { PickerItem } from "./pickerState";
import { modelShortLabel } from "./pickerState";

export const PROJECT_CHATS_LIMIT = 50;
export const PROJECT_CHATS_FAILED = "Couldn't load this project's chats";

export interface StoredChat {
  id: string;
  cwd: string;
  harness: string;
  model?: string;
  title?: string;
  updatedAt?: number;
  archived?: boolean;
  sidebarHidden?: boolean;
  providerAccountId?: string;
}

export function projectChatItems(cwd: string, chats: readonly StoredChat[], exclude: ReadonlySet<string>, statusOf?: (id: string) => "working" | "waiting" | undefined): PickerItem[] {
  return chats
    .filter((c) => !c.archived && !c.sidebarHidden && !exclude.has(c.id))
    .sort((a, b) => (b.updatedAt ?? 0) - (a.updatedAt ?? 0))
    .map((c) => ({
      id: c.id,
      label: c.title?.trim() || "New session",
      detail: projectName(cwd),
      project: { key: pathKey(cwd), cwd },
      chat: { harness: c.harness, modelLabel: c.model ? modelShortLabel(c.harness, c.model) : undefined, providerAccountId: c.providerAccountId, updatedAt: c.updatedAt, status: statusOf?.(c.id) },
    }));
}

export type ProjectChatsState = { status: "loading" } | { status: "ready"; chats: StoredChat[] } | { status: "error" };

/** Loads one folder's chats; an answer for a folder that is no longer asked for is dropped. */
export function createProjectChatsLoader(list: (cwd: string) => Promise<StoredChat[]>, onState: (s: ProjectChatsState) => void) {
  let wanted = "";
  return {
    load(cwd: string): void {
      wanted = cwd;
      onState({ status: "loading" });
      list(cwd).then(
        (chats) => wanted === cwd && onState({ status: "ready", chats }),
        () => wanted === cwd && onState({ status: "error" }),
      );
    },
  };
}
