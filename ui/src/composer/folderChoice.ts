// "/add-to-folder": the sidebar folders of the session's project that a
// typed name matches, the row that creates a folder of that name, and placing
// the session in the chosen one.

import { placeInFolder, readFolders, writeFolders, type SessionFolder } from "../sidebar";

export type FolderChoice = { kind: "existing"; folderId: string } | { kind: "new"; name: string };

export type FolderRow = { kind: "existing"; folder: SessionFolder } | { kind: "new"; name: string };

export const FIRST_FOLDER_TEXT = "Type a name to create the first folder";

/** The folders whose names hold the typed text, then "Create …" when no folder has exactly that name. */
export function folderRows(folders: readonly SessionFolder[], query: string): FolderRow[] {
  const name = query.trim();
  const needle = name.toLowerCase();
  const rows: FolderRow[] = folders.filter((f) => f.name.toLowerCase().includes(needle)).map((folder) => ({ kind: "existing", folder }));
  if (name && !folders.some((f) => f.name.trim() === name)) rows.push({ kind: "new", name });
  return rows;
}

/** The sidebar folders of the session's project (none outside a project folder). */
export const sessionFolders = (cwd: string): SessionFolder[] => readFolders(cwd);

/** Puts the session in the chosen folder (a new one is created with the name). */
export function placeSessionInFolder(sessionId: string, cwd: string, choice: FolderChoice): void {
  const list = readFolders(cwd);
  const next = placeInFolder(list, sessionId, choice.kind === "existing" ? { folderId: choice.folderId } : { name: choice.name });
  if (next !== list) writeFolders(cwd, next);
}
