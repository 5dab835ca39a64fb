// Path handling shared by every view. Paths arrive from the core in native
// form: POSIX paths, Windows paths (drive letters, backslashes, extended-length
// and network prefixes) or paths on a remote machine ("remote://ENV/path").
// These functions compare, shorten and resolve them; what goes back to the
// core is always a native path.

import { isWindows } from "./platform";

export const REMOTE_PATH_PREFIX = "remote://";

/** Argument keys that carry paths in calls to the core. */
export const PATH_ARGUMENT_KEYS = ["path", "cwd", "parent", "from", "destParent", "paths"] as const;

const IMAGE_EXTENSIONS = new Set(["png", "jpg", "jpeg", "gif", "webp", "avif", "bmp", "ico", "svg"]);

const DRIVE_ABSOLUTE = /^[A-Za-z]:[\\/]/;
const BARE_DRIVE = /^[A-Za-z]:$/;
const REMOTE_PREFIX_RE = /^remote:\/\/[^/]+\//;

/**
 * The text with its %-escapes decoded, or the text as written when it holds
 * one that does not decode (a lone "%", or a cut UTF-8 sequence).
 */
export function decodeUriText(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

export function isWindowsAbsolutePath(path: string): boolean {
  return DRIVE_ABSOLUTE.test(path) || path.startsWith("\\\\") || path.startsWith("//");
}

export function toSlashes(path: string): string {
  if (isWindowsAbsolutePath(path) || (isWindows && !path.startsWith("/"))) {
    return path.replace(/\\/g, "/");
  }
  return path;
}

export function trimTrailingSlashes(path: string): string {
  if (path === "") return "";
  const trimmed = toSlashes(path).replace(/\/+$/, "");
  return trimmed === "" ? "/" : trimmed;
}

/** The trimmed path with extended-length prefixes resolved, case kept. */
function normalForm(path: string): string {
  const trimmed = trimTrailingSlashes(path);
  if (/^\/\/\?\/unc\//i.test(trimmed)) return "//" + trimmed.slice(8);
  if (/^\/\/\?\/[A-Za-z]:/.test(trimmed)) return trimmed.slice(4);
  return trimmed;
}

function isCaseInsensitiveForm(normal: string): boolean {
  return /^[A-Za-z]:/.test(normal) || normal.startsWith("//");
}

/** The key by which two paths are "the same folder". */
export function pathKey(path: string): string {
  const normal = normalForm(path);
  return isCaseInsensitiveForm(normal) ? normal.toLowerCase() : normal;
}

export function samePath(a: string, b: string): boolean {
  return pathKey(a) === pathKey(b);
}

function withSlash(key: string): string {
  return key.endsWith("/") ? key : key + "/";
}

export function isPathWithin(path: string, folder: string): boolean {
  const key = pathKey(path);
  const folderKey = pathKey(folder);
  if (folderKey === "") return false;
  return key === folderKey || key.startsWith(withSlash(folderKey));
}

export function tildePath(path: string): string {
  if (path === "~") return "~";
  const trimmed = trimTrailingSlashes(path);
  // The known home folder first: it need not lie where homes usually do.
  if (homeDirectory && isPathWithin(trimmed, homeDirectory)) {
    const rest = toSlashes(trimmed).slice(homeDirectory.length);
    return rest ? "~" + rest : "~";
  }
  const match =
    /^\/(?:Users|home)\/[^/]+(\/.*)?$/.exec(trimmed) ?? /^[A-Za-z]:\/Users\/[^/]+(\/.*)?$/.exec(trimmed);
  if (match) return match[1] ? "~" + match[1] : "~";
  return trimmed;
}

export function parentPath(path: string): string {
  const trimmed = trimTrailingSlashes(path);
  if (/^\/\/[^/]+\/[^/]+$/.test(trimmed)) return trimmed;
  if (BARE_DRIVE.test(trimmed)) return trimmed + "/";
  const index = trimmed.lastIndexOf("/");
  if (index <= 0) return "/";
  const parent = trimmed.slice(0, index);
  return BARE_DRIVE.test(parent) ? parent + "/" : parent;
}

export function parentDisplayPath(path: string): string {
  return tildePath(parentPath(path));
}

export function joinPath(base: string, relative: string): string {
  let result = trimTrailingSlashes(base);
  const segments = relative.split(isWindowsAbsolutePath(base) ? /[\\/]/ : "/");
  for (const segment of segments) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      result = parentPath(result);
      continue;
    }
    result = result.endsWith("/") ? result + segment : result + "/" + segment;
  }
  return result;
}

export function rebasePath(path: string, oldRoot: string, newRoot: string): string {
  const root = trimTrailingSlashes(newRoot);
  if (samePath(path, oldRoot)) return BARE_DRIVE.test(root) ? root + "/" : root;
  if (isPathWithin(path, oldRoot)) {
    const oldNormal = normalForm(oldRoot);
    const rest = normalForm(path).slice(withSlash(oldNormal).length);
    return withSlash(root) + rest;
  }
  return toSlashes(path);
}

function lastSegment(path: string): string {
  const trimmed = trimTrailingSlashes(path);
  const index = trimmed.lastIndexOf("/");
  return index < 0 ? trimmed : trimmed.slice(index + 1) || trimmed;
}

export function relativePath(path: string, folder?: string | null): string {
  if (folder && folder !== "~") {
    if (samePath(path, folder)) return lastSegment(path);
    if (isPathWithin(path, folder)) {
      return normalForm(path).slice(withSlash(normalForm(folder)).length);
    }
  }
  return trimTrailingSlashes(path);
}

/** A scratch chat's folder: the ".orvex/scratch" folder of a home, or one inside it. */
export function isScratchFolder(folder: string): boolean {
  return /\/\.orvex\/scratch(\/|$)/i.test(toSlashes(folder.trim()));
}

export function isProjectFolder(folder: string): boolean {
  const value = folder.trim();
  if (value === "" || value === "~") return false;
  if (/^[A-Za-z]:[\\/]*$/.test(value)) return false;
  if (trimTrailingSlashes(value) === "/") return false;
  if (tildePath(value) === "~") return false;
  if (value.includes(".app/") || value.includes(".app\\")) return false;
  return true;
}

export function projectName(folder: string): string {
  if (folder.trim() === "" || tildePath(folder) === "~") return "~";
  if (/^[A-Za-z]:[\\/]*$/.test(folder)) return folder;
  return lastSegment(folder);
}

export function looksLikePath(text: string): boolean {
  if (text.startsWith("/") || DRIVE_ABSOLUTE.test(text) || text.includes("/")) return true;
  if (/^(dockerfile|makefile|gemfile|license)$/i.test(text)) return true;
  return /\.[A-Za-z][A-Za-z0-9+]{0,11}$/.test(text);
}

const URL_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

export function isExternalReference(text: string): boolean {
  return (
    URL_SCHEME.test(text) ||
    text.startsWith("//") ||
    text.startsWith("~") ||
    text.includes("\\") ||
    text.includes("\0")
  );
}

function hasImageExtension(path: string): boolean {
  const name = lastSegment(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 && IMAGE_EXTENSIONS.has(name.slice(dot + 1).toLowerCase());
}

export interface ImageReference {
  path: string;
  relative: string;
}

/** The image file a markdown image link in a document refers to, kept inside the project root. */
export function resolveImageReference(
  link: string,
  documentPath: string | null | undefined,
  projectRoot: string | null | undefined,
): ImageReference | null {
  const text = link.trim();
  if (!text || !documentPath || !projectRoot || projectRoot === "~") return null;
  if (isExternalReference(text)) return null;
  const cut = text.search(/[?#]/);
  let decoded: string;
  try {
    decoded = decodeURIComponent(cut >= 0 ? text.slice(0, cut) : text);
  } catch {
    return null;
  }
  if (isExternalReference(decoded)) return null;
  const target = decoded.startsWith("/")
    ? joinPath(projectRoot, decoded)
    : joinPath(parentPath(documentPath), decoded);
  if (!isPathWithin(target, projectRoot) || samePath(target, projectRoot)) return null;
  if (!hasImageExtension(target)) return null;
  const relative = normalForm(target)
    .slice(normalForm(projectRoot).length)
    .replace(/^\/+/, "");
  return { path: target, relative };
}

let homeDirectory: string | null = null;

export function setHomeDirectory(folder: string | null | undefined): void {
  homeDirectory = folder ? trimTrailingSlashes(folder.replace(/\\/g, "/")) : null;
}

export function homeDirectoryOrNull(): string | null {
  return homeDirectory;
}

function remotePrefixOf(path: string): string {
  return REMOTE_PREFIX_RE.exec(path)?.[0] ?? "";
}

/** The home folder a path lies under, with the remote prefix kept in front. */
export function userHomeOf(path: string | null | undefined): string | null {
  if (!path) return null;
  const prefix = remotePrefixOf(path);
  const rest = toSlashes(path.slice(prefix.length));
  const posix = (prefix ? /^\/?(?:Users|home)\/[^/]+/ : /^\/(?:Users|home)\/[^/]+/).exec(rest);
  if (posix) return prefix + posix[0];
  const drive = /^[A-Za-z]:\/users\/[^/]+/i.exec(rest);
  if (drive) return prefix + drive[0];
  return null;
}

export interface LinkTarget {
  path: string;
  line?: number;
  column?: number;
}

function resolveLink(text: string, cwd: string | null | undefined, linkSemantics: boolean): LinkTarget | null {
  let value = text.trim();
  if (!value) return null;

  if (linkSemantics) {
    const hash = value.indexOf("#");
    if (hash >= 0 && !/^#L\d+(?:-L\d+)?$/.test(value.slice(hash))) value = value.slice(0, hash);
  }

  let line: number | undefined;
  let column: number | undefined;
  const position = /:(\d+)(?::(\d+))?$/.exec(value) ?? /#L(\d+)(?:-L(\d+))?$/.exec(value);
  if (position) {
    value = value.slice(0, position.index);
    const lineNumber = Number(position[1]);
    if (Number.isSafeInteger(lineNumber) && lineNumber > 0) {
      line = lineNumber;
      if (position[0].startsWith(":") && position[2] !== undefined) {
        const columnNumber = Number(position[2]);
        if (Number.isSafeInteger(columnNumber)) column = columnNumber;
      }
    }
  }
  const found = (path: string): LinkTarget => {
    const target: LinkTarget = { path };
    if (line !== undefined) target.line = line;
    if (column !== undefined) target.column = column;
    return target;
  };

  let fileUrl = false;
  if (/^file:\/\//i.test(value)) {
    fileUrl = true;
    value = value.slice(7);
    if (/^localhost\//i.test(value)) value = value.slice(9);
  }
  if (linkSemantics || fileUrl) value = decodeUriText(value);
  value = toSlashes(value);

  const remotePrefix = cwd ? remotePrefixOf(cwd) : "";
  if (remotePrefix && value.startsWith(remotePrefix)) return found(value);

  if ((linkSemantics || fileUrl) && (value.startsWith("//") || value.startsWith("\\\\"))) return null;

  if (value === "~" || value.startsWith("~/")) {
    const home = remotePrefix ? userHomeOf(cwd) : (homeDirectory ?? userHomeOf(cwd));
    if (!home) return null;
    return found(value === "~" ? home : joinPath(home, value.slice(2)));
  }

  if (URL_SCHEME.test(value) && !/^[A-Za-z]:(?:\/|$)/.test(value)) return null;
  if (value === "" || value === "." || value.startsWith("#") || value.startsWith("?")) return null;
  if (value.includes("://") || !looksLikePath(value)) return null;

  if (DRIVE_ABSOLUTE.test(value)) return found(remotePrefix + value);
  if (remotePrefix) {
    if (value.startsWith("//")) return found(remotePrefix + value.slice(1));
    if (value.startsWith("/")) return found(remotePrefix + value.replace(/^\/+/, ""));
  } else if (value.startsWith("/")) {
    return found(/^\/[A-Za-z]:\//.test(value) ? value.slice(1) : value);
  }
  if (!cwd || cwd === "~") return null;
  return found(joinPath(cwd, value));
}

/** The path a path-like text in a message points to. */
export function resolveLinkPath(text: string, cwd: string | null | undefined): string | null {
  return resolveLink(text, cwd, false)?.path ?? null;
}

/** The path and optional position a link target points to. */
export function resolveLinkTarget(text: string, cwd: string | null | undefined): LinkTarget | null {
  return resolveLink(text, cwd, true);
}

export function isRemotePath(value: unknown): boolean {
  if (typeof value === "string") return value.startsWith(REMOTE_PATH_PREFIX);
  if (Array.isArray(value)) return value.some((item) => typeof item === "string" && item.startsWith(REMOTE_PATH_PREFIX));
  return false;
}

/**
 * The "remote://" path of a folder on a machine: back-slashes become "/", a
 * host path that begins with "//" keeps one of its two leading slashes, other
 * leading slashes are dropped before joining.
 */
export function buildRemotePath(environmentId: string, hostPath: string): string {
  const slashedPath = hostPath.replace(/\\/g, "/");
  const rest = slashedPath.startsWith("//") ? slashedPath.slice(1) : slashedPath.replace(/^\/+/, "");
  return `${REMOTE_PATH_PREFIX}${environmentId}/${rest}`;
}

export interface RemotePathParts {
  environmentId: string;
  hostPath: string;
}

/**
 * The machine's environment id and the host path of a "remote://" path; null
 * for any other value or an empty environment id. A host path that starts with
 * a drive letter and a colon stays as it is, others begin with "/".
 */
export function parseRemotePath(value: unknown): RemotePathParts | null {
  if (typeof value !== "string" || !value.startsWith(REMOTE_PATH_PREFIX)) return null;
  const after = value.slice(REMOTE_PATH_PREFIX.length);
  const slash = after.indexOf("/");
  const environmentId = slash < 0 ? after : after.slice(0, slash);
  if (environmentId === "") return null;
  const rest = slash < 0 ? "" : after.slice(slash + 1);
  const hostPath = /^[A-Za-z]:(\/|$)/.test(rest) ? rest : "/" + rest;
  return { environmentId, hostPath };
}

/**
 * A path a session names, as this program opens it: a host path of a session
 * on another machine becomes the remote path of that machine; any other path
 * is left as it is.
 */
export function pathOnSessionMachine(folder: string, path: string): string {
  const machine = parseRemotePath(folder);
  if (!machine || isRemotePath(path) || !(path.startsWith("/") || isWindowsAbsolutePath(path))) return path;
  return buildRemotePath(machine.environmentId, path);
}

/** The key of a remote project: its remote path with trailing slashes removed. */
export function remoteProjectKey(environmentId: string, hostFolder: string): string {
  const trimmed = hostFolder.replace(/[\\/]+$/, "");
  return buildRemotePath(environmentId, trimmed === "" ? "/" : trimmed);
}
