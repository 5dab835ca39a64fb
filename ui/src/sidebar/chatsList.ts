// The chats list of the sidebar's chat mode: the chats outside any project
// (scratch chats and side chats, merged by id, archived ones left out, in the
// session order) with their folders under the pseudo project "chats", and
// the row menu "Chat actions".

import { addToFolder, createFolder, folderOf, removeFromFolder, setFolderCollapsed, type SessionFolder } from "./folders";
import { compareSessions, type SidebarSession } from "./sessionList";
import type { MenuEntry } from "./views/Menu";

export const CHATS_EMPTY_TEXT = "No chats yet. Start one above — chats live outside any project and resume anytime.";

/** Chats and side chats by id, the later record's fields winning; archived ones dropped; in the session order. */
export function mergeChats(chats: readonly SidebarSession[], sidechats: readonly SidebarSession[]): SidebarSession[] {
  const byId = new Map<string, SidebarSession>();
  for (const s of [...chats, ...sidechats]) byId.set(s.id, { ...byId.get(s.id), ...s });
  return [...byId.values()].filter((s) => !s.archived).sort(compareSessions);
}

export interface ChatMenuContext {
  chat: SidebarSession;
  folders: readonly SessionFolder[];
  pin(pinned: boolean): void;
  rename(): void;
  openOverview?(): void;
  changeFolders(change: (l: readonly SessionFolder[]) => readonly SessionFolder[]): void;
  renameFolder(id: string): void;
  remove?(): void;
}

/** "New folder": a folder of the chosen sessions, its name field open. */
export function newFolderEntry(ids: readonly string[], changeFolders: ChatMenuContext["changeFolders"], renameFolder: (id: string) => void): MenuEntry {
  return {
    kind: "item",
    label: "New folder",
    run: () => {
      let made = "";
      changeFolders((l) => {
        const r = createFolder(l, ids);
        made = r.id;
        return r.list;
      });
      if (made) renameFolder(made);
    },
  };
}

/** "Chat actions": pin, rename, the overview, the folders and delete. */
export function chatMenuEntries(c: ChatMenuContext): MenuEntry[] {
  const id = c.chat.id;
  const current = folderOf(c.folders, id);
  const out: MenuEntry[] = [
    { kind: "item", label: c.chat.pinned ? "Unpin" : "Pin", run: () => c.pin(!c.chat.pinned) },
    { kind: "item", label: "Rename", shortcut: "F2", run: c.rename },
  ];
  if (c.openOverview) out.push({ kind: "item", label: "Open Session overview", run: c.openOverview });
  out.push({ kind: "sep" });
  out.push(newFolderEntry([id], c.changeFolders, c.renameFolder));
  for (const f of c.folders) {
    out.push({ kind: "item", label: `Move to ${f.name}`, checked: current?.id === f.id, run: () => c.changeFolders((l) => setFolderCollapsed(addToFolder(l, f.id, id), f.id, false)) });
  }
  if (current) out.push({ kind: "item", label: "Remove from folder", run: () => c.changeFolders((l) => removeFromFolder(l, id)) });
  if (c.remove) out.push({ kind: "sep" }, { kind: "item", label: "Delete", shortcut: "⌫", danger: true, run: c.remove });
  return out;
}
