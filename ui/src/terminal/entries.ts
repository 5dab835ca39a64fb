// Terminal entries of panes and docks: their titles, the metadata a terminal
// view reports back, and the shell's working-folder reports found in its output.

/** A terminal shown in a pane or a dock; its id is also the core's terminal session id. */
export interface TerminalEntry {
  id: string;
  /** The tab title. */
  path: string;
  /** The folder the terminal starts in (and, once reported, the shell's folder). */
  cwd: string;
  /** The project folder, present only when it differs from `cwd`. */
  projectCwd?: string;
  terminal: true;
  /** The process name last reported for the terminal. */
  foreground?: string;
}

/** What a terminal view reports: a new title, a new folder, the foreground process. */
export interface TerminalMeta {
  title?: string;
  cwd?: string;
  /** Not given keeps the entry's value; null or blank removes it. */
  foreground?: string | null;
}

/** A terminal's default title: the folder's last segment, "Terminal" when it has none. */
export function terminalTitleFor(folder: string): string {
  const trimmed = folder.replace(/[\\/]+$/, "");
  if (!trimmed) return "Terminal";
  const parts = trimmed.split(/[\\/]/);
  return parts[parts.length - 1] || "Terminal";
}

/** The title an entry shows: its own trimmed title, else its folder's. */
export function terminalLabel(entry: { path?: string; cwd: string }): string {
  const own = entry.path?.trim();
  return own ? own : terminalTitleFor(entry.cwd);
}

/** A new terminal entry for a folder, with a fresh id; the project folder is kept only when it differs. */
export function terminalEntry(cwd: string, title: string = terminalTitleFor(cwd), projectCwd?: string): TerminalEntry {
  const entry: TerminalEntry = { id: crypto.randomUUID(), path: title, cwd, terminal: true };
  if (projectCwd && projectCwd !== cwd) entry.projectCwd = projectCwd;
  return entry;
}

/**
 * Applies a view's report to an entry: the same entry back when nothing
 * changes, and entries that are not terminals untouched.
 */
export function applyTerminalMeta<E extends { terminal?: boolean; path: string; cwd: string; foreground?: string }>(
  entry: E,
  meta: TerminalMeta,
): E {
  if (entry.terminal !== true) return entry;
  const path = typeof meta.title === "string" ? meta.title : entry.path;
  const cwd = typeof meta.cwd === "string" ? meta.cwd : entry.cwd;
  let foreground = entry.foreground;
  if (meta.foreground !== undefined) foreground = meta.foreground?.trim() || undefined;
  if (path === entry.path && cwd === entry.cwd && foreground === entry.foreground) return entry;
  const next: E = { ...entry, path, cwd };
  if (foreground === undefined) delete next.foreground;
  else next.foreground = foreground;
  return next;
}

/** The tail of output kept between chunks so that a split report is still found. */
export const CWD_CARRY_LIMIT = 256;

const OSC7_START = "\x1b]7;";
// ESC ] 7 ; file:// host /path, ended by BEL or ESC \.
const OSC7_REPORT = /\x1b\]7;file:\/\/[^/\x07\x1b]*(\/[^\x07\x1b]*)(?:\x07|\x1b\\)/g;

function percentDecoded(path: string): string {
  if (!path.includes("%")) return path;
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

/**
 * Looks for the shell's folder reports (OSC 7) in carry + chunk. The folder is
 * the last report's path, percent-decoded; the next carry is what follows the
 * last report, cut to its last 256 characters.
 */
export function trackTerminalCwd(chunk: string, carry: string): { cwd: string | null; carry: string } {
  const text = carry ? carry + chunk : chunk;
  let from = text.indexOf(OSC7_START);
  if (from < 0) return { cwd: null, carry: tailOf(text, 0) };
  let cwd: string | null = null;
  let end = 0;
  OSC7_REPORT.lastIndex = from;
  for (let match = OSC7_REPORT.exec(text); match; match = OSC7_REPORT.exec(text)) {
    cwd = match[1];
    end = OSC7_REPORT.lastIndex;
    from = text.indexOf(OSC7_START, end);
    if (from < 0) break;
    OSC7_REPORT.lastIndex = from;
  }
  const decoded = cwd === null ? null : percentDecoded(cwd);
  return { cwd: decoded ? decoded : null, carry: tailOf(text, end) };
}

function tailOf(text: string, start: number): string {
  return text.length - start > CWD_CARRY_LIMIT ? text.slice(text.length - CWD_CARRY_LIMIT) : text.slice(start);
}
