// The go-to-file and command palette's state: its mode, its rows and the
// status text shown instead of an empty list, and the file list's loading,
// whose result is dropped once the palette closed.

import { primaryModText, shiftModText } from "../lib/platform";
import { isProjectFolder } from "../lib/paths";
import { matchTokens, rank, type RankedFile } from "../files";

export interface PaletteCommand {
  id: string;
  label: string;
  hint: string;
}

export const PALETTE_COMMANDS: readonly PaletteCommand[] = [{ id: "reload", label: "Reload Orvex", hint: `${primaryModText}${shiftModText}R` }];

export interface CommandRow extends PaletteCommand {
  positions: number[];
}

export const isCommandQuery = (query: string) => query.trim().startsWith(">");
export const commandQueryOf = (query: string) => query.trim().slice(1).trim();

/** The commands for a command query: all in order when it is empty, else the matches by score. */
export function commandRows(query: string, commands: readonly PaletteCommand[] = PALETTE_COMMANDS): CommandRow[] {
  const q = commandQueryOf(query);
  if (!q) return commands.map((c) => ({ ...c, positions: [] }));
  const scored: { row: CommandRow; score: number }[] = [];
  for (const c of commands) {
    const m = matchTokens(q, c.label);
    if (m) scored.push({ row: { ...c, positions: m.positions }, score: m.score });
  }
  return scored.sort((a, b) => b.score - a.score).map((s) => s.row);
}

export interface FileListState {
  files: readonly { path: string; relative: string; name: string }[];
  loading: boolean;
  error: string | null;
}

/** The file rows of a query over the list, the recently opened files and the open ones boosting. */
export function fileRows(list: FileListState["files"], query: string, recent: readonly string[], openPaths: readonly string[]): RankedFile[] {
  const boost = [...new Set([...recent, ...openPaths])];
  return rank(list, query, boost);
}

/** The text shown instead of the list, or null when the rows are shown. */
export function paletteStatus(cwd: string, query: string, list: FileListState, rowCount: number): string | null {
  if (isCommandQuery(query)) return rowCount === 0 ? "No matching commands" : null;
  if (rowCount > 0) return null;
  if (list.error && list.files.length === 0) return list.error;
  if (!isProjectFolder(cwd)) return "Open a project to search files";
  if (list.loading && list.files.length === 0) return "Indexing files…";
  if (list.files.length === 0) return "No files found";
  if (query.trim() !== "") return "No matching files";
  return "Type a file name to search";
}

export interface FileSource {
  cached(folder: string): FileListState["files"] | undefined;
  load(folder: string, force: boolean): Promise<FileListState["files"]>;
}

/**
 * Loads the palette's file list: the cached list at once, then a forced
 * refresh; `onChange` hears every state until `cancel` (the palette closed).
 */
export function loadPaletteFiles(cwd: string, source: FileSource, onChange: (state: FileListState) => void): { initial: FileListState; cancel(): void } {
  const known = source.cached(cwd) ?? [];
  const project = isProjectFolder(cwd);
  const initial: FileListState = { files: known, loading: project && known.length === 0, error: null };
  let alive = true;
  if (project) {
    source.load(cwd, true).then(
      (files) => alive && onChange({ files, loading: false, error: null }),
      (error: unknown) => alive && onChange({ files: known, loading: false, error: error instanceof Error ? error.message : String(error) }),
    );
  }
  return {
    initial,
    cancel() {
      alive = false;
    },
  };
}
