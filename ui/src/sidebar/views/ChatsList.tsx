// The sidebar's chat mode: the chats outside any project, with "New chat"
// above them, drawn by the session list in its chats form (the same rows,
// folders and menus) over the pseudo project "chats".

import { useMemo } from "react";
import { Plus } from "../../lib/icons";
import { CHATS_FOLDER_PROJECT } from "../folders";
import { mergeChats } from "../chatsList";
import type { SidebarSession } from "../sessionList";
import type { SidebarDeps } from "../sidebarState";
import { SessionSidebar, type SessionSidebarProps } from "./SessionSidebar";

export interface ChatLists {
  /** The scratch chats and the side chats, as loaded by the workspace. */
  chats: readonly SidebarSession[];
  sidechats: readonly SidebarSession[];
  /** A new chat is being made. */
  creating: boolean;
  error: string | null;
  onNewChat(): void;
}

export type ChatsListProps = ChatLists & { sessions: Omit<SessionSidebarProps, "project" | "deps" | "openSessions" | "chats" | "reminders" | "reminderActions"> };

export function ChatsList({ chats, sidechats, creating, error, onNewChat, sessions }: ChatsListProps) {
  const merged = useMemo(() => mergeChats(chats, sidechats), [chats, sidechats]);
  const deps = useMemo<SidebarDeps>(() => ({ listSessions: async () => merged }), [merged]);
  return (
    <div className="chats-list" data-chats-list-panel="">
      <div className="chats-list-header">
        <span className="chats-list-title">Chats</span>
        <button type="button" className="chats-list-new" disabled={creating} onClick={onNewChat}>
          <Plus size={13} aria-hidden /> New chat
        </button>
      </div>
      {error && (
        <div className="chats-list-error" role="alert">
          {error}
        </div>
      )}
      <SessionSidebar {...sessions} project={CHATS_FOLDER_PROJECT} openSessions={NO_OPEN} deps={deps} chats />
    </div>
  );
}

const NO_OPEN: readonly SidebarSession[] = [];
