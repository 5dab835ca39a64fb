// Plain helpers of the file views: line endings of a loaded file, the chat
// reference of a selection, sizes, extensions and the front-matter split of
// markdown documents.

export type FileLineEnding = "\r\n" | "\r" | "\n";

/** CR LF when the text holds one anywhere, else CR when it holds a lone one, else LF. */
export function fileLineEnding(raw: string): FileLineEnding {
  if (raw.includes("\r\n")) return "\r\n";
  return raw.includes("\r") ? "\r" : "\n";
}

/** The text with every CR LF and lone CR turned into LF. */
export const toLf = (raw: string): string => raw.replace(/\r\n?/g, "\n");

/** The editor's LF text in the file's own ending. */
export const withEnding = (text: string, ending: FileLineEnding): string => (ending === "\n" ? text : text.replace(/\n/g, ending));

/** The lower-cased part of the base name from its last dot ("" without one). */
export function extensionOf(path: string): string {
  const name = baseNameOf(path).toLowerCase();
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot);
}

export function baseNameOf(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? path;
}

/** "512 B", "2.5 MB", "340 KB": one decimal below 10, whole numbers above, at most GB. */
export { formatBytes as sizeText } from "../attachments";

function isSimpleReferencePath(path: string): boolean {
  if (path === "" || path.length > 120 || path.startsWith("/")) return false;
  // eslint-disable-next-line no-control-regex
  if (/[\s@\u0000-\u001f\u007f]/.test(path)) return false;
  return path.split("/").every((segment) => segment !== "" && segment !== "." && segment !== "..");
}

/**
 * The reference "Add to chat" sends for lines `from`..`to` (counted from 1):
 * "@src/a.ts (lines 3-5)", or the path in back-quotes when it is not simple.
 */
export function chatReference(path: string, cwd: string | null | undefined, from: number, to: number): string {
  let shown = path.replace(/\\/g, "/");
  const root = cwd && cwd !== "~" ? cwd.replace(/\\/g, "/").replace(/\/+$/, "") : "";
  if (root && shown.startsWith(root + "/")) shown = shown.slice(root.length + 1);
  const name = isSimpleReferencePath(shown) ? "@" + shown : "`" + shown.replace(/[`\r\n]/g, "'") + "`";
  return `${name} (${from === to ? `line ${from}` : `lines ${from}-${to}`})`;
}

/** The last line a selection counts: one that ends at the very start of a line leaves that line out. */
export function selectionLines(doc: { lineAt(pos: number): { number: number; from: number } }, from: number, to: number): { from: number; to: number } {
  const first = doc.lineAt(from).number;
  const endLine = doc.lineAt(to);
  const last = to > from && endLine.from === to ? endLine.number - 1 : endLine.number;
  return { from: first, to: Math.max(first, last) };
}

export interface FrontMatterSplit {
  /** The front matter without its final line break, or null when the text has none. */
  frontMatter: string | null;
  body: string;
}

/** Splits off a leading "---" block closed by a "---" or "..." line; an unclosed block is body. */
export function splitFrontMatter(text: string): FrontMatterSplit {
  const start = text.startsWith("\uFEFF") ? 1 : 0;
  const open = /^---[ \t]*\r?\n/.exec(text.slice(start));
  if (!open) return { frontMatter: null, body: text };
  const from = start + open[0].length;
  const close = /^(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/m;
  const rest = text.slice(from);
  const found = close.exec(rest);
  if (!found) return { frontMatter: null, body: text };
  const inner = rest.slice(0, found.index).replace(/\r?\n$/, "");
  return { frontMatter: inner, body: rest.slice(found.index + found[0].length) };
}
