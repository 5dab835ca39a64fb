// What the folder picker lists: the current project, the recent projects
// (five, the rest behind "More Projects"), or in move mode every ordered
// project but the active one.

import { isProjectFolder, pathKey } from "../lib/paths";
import type { ProjectEntry } from "./memory";

export const FOLDER_PICKER_RECENT = 5;
export const FOLDER_PICKER_SUBMENU_CLOSE_MS = 100;

export type FolderPickerSections =
  | { mode: "switch"; current: string | null; recent: string[]; more: string[] }
  | { mode: "move"; targets: string[] };

export function folderPickerSections(o: {
  mode: "switch" | "move";
  folder: string | null;
  /** The recent projects, newest first. */
  recent: readonly ProjectEntry[];
  /** The ordered projects (the rail's order); move mode lists these. */
  ordered: readonly ProjectEntry[];
}): FolderPickerSections {
  const key = o.folder && isProjectFolder(o.folder) ? pathKey(o.folder) : null;
  const other = (p: ProjectEntry) => isProjectFolder(p.path) && pathKey(p.path) !== key;
  const unique = (list: readonly ProjectEntry[]) => {
    const seen = new Set<string>();
    return list.filter((p) => other(p) && !seen.has(pathKey(p.path)) && (seen.add(pathKey(p.path)), true)).map((p) => p.path);
  };
  if (o.mode === "move") return { mode: "move", targets: unique(o.ordered) };
  const rest = unique(o.recent);
  return { mode: "switch", current: key ? o.folder : null, recent: rest.slice(0, FOLDER_PICKER_RECENT), more: rest.slice(FOLDER_PICKER_RECENT) };
}

export type FolderPickerRow = { kind: "project"; path: string } | { kind: "more" } | { kind: "terminal" };

/** The rows the keys walk over, in order. */
export function folderPickerRows(s: FolderPickerSections, terminal: boolean): FolderPickerRow[] {
  const project = (path: string): FolderPickerRow => ({ kind: "project", path });
  if (s.mode === "move") return s.targets.map(project);
  const rows = [...(s.current ? [s.current] : []), ...s.recent].map(project);
  if (s.more.length) rows.push({ kind: "more" });
  if (terminal) rows.push({ kind: "terminal" });
  return rows;
}
