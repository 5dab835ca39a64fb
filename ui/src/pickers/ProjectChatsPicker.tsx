// A picker over one project's chats, loaded from the session store.

import { useEffect, useMemo, useState, type PointerEvent } from "react";
import { projectName } from "../lib/paths";
import { listProjectSessions } from "../sessionStore";
import { ChatPicker } from "./ChatPicker";
import { createProjectChatsLoader, PROJECT_CHATS_FAILED, PROJECT_CHATS_LIMIT, projectChatItems, type ProjectChatsState, type StoredChat } from "./projectChats";
import type { PickerItem } from "./pickerState";

export interface ProjectChatsPickerProps {
  cwd: string;
  exclude?: readonly string[];
  onPick(id: string): void;
  className?: string;
  onChatPointerDown?(item: PickerItem, e: PointerEvent): void;
  statusOf?(id: string): "working" | "waiting" | undefined;
  /** The store's listing; the session store client by default. */
  list?(cwd: string): Promise<StoredChat[]>;
}

export function ProjectChatsPicker(p: ProjectChatsPickerProps) {
  const [state, setState] = useState<ProjectChatsState>({ status: "loading" });
  const list = p.list ?? (listProjectSessions as (cwd: string) => Promise<StoredChat[]>);
  const loader = useMemo(() => createProjectChatsLoader(list, setState), [list]);
  useEffect(() => loader.load(p.cwd), [loader, p.cwd]);
  const exclude = useMemo(() => new Set(p.exclude ?? []), [p.exclude]);
  const items = useMemo(() => (state.status === "ready" ? projectChatItems(p.cwd, state.chats, exclude, p.statusOf) : []), [state, p.cwd, exclude, p.statusOf]);
  const name = projectName(p.cwd);
  if (state.status === "loading") return <div className="chat-picker-loading" aria-label="Loading chats" role="status" />;
  return (
    <ChatPicker
      items={items}
      label={`Chats in ${name}`}
      placeholder={`Search chats in ${name}`}
      emptyLabel={state.status === "error" ? PROJECT_CHATS_FAILED : "No chats yet"}
      limit={PROJECT_CHATS_LIMIT}
      onPick={p.onPick}
      className={p.className}
      onChatPointerDown={p.onChatPointerDown}
    />
  );
}
