// The workspace file API: one thin function per file command of the core.
// Every call goes through `workspaceCall`, which sends a command whose path
// arguments name a "remote://" path to the handler of that project's machine,
// and each function brings answered paths into forward-slash form and answered
// bytes into a byte array.

import { convertVideoSrc, invokeRaw } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { decodeBase64 } from "../lib/base64";
import { isRemotePath, PATH_ARGUMENT_KEYS, REMOTE_PATH_PREFIX, toSlashes, trimTrailingSlashes } from "../lib/paths";

export type CommandArgsObject = Record<string, unknown>;
export type RemoteFileHandler = (name: string, args: CommandArgsObject) => Promise<unknown>;

export const REMOTE_MACHINE_NOT_CONNECTED = "Connect this project\u2019s machine to open its files.";

let remoteHandler: RemoteFileHandler | null = null;

/**
 * Installs the handler that carries commands of projects on other machines to
 * their host (the remote-host feature registers its router here); null removes it.
 */
export function setRemoteFileHandler(handler: RemoteFileHandler | null): void {
  remoteHandler = handler;
}

function namesRemotePath(args: CommandArgsObject): boolean {
  if (PATH_ARGUMENT_KEYS.some((key) => isRemotePath(args[key]))) return true;
  const options = args.options;
  return typeof options === "object" && options !== null && isRemotePath((options as CommandArgsObject).cwd);
}

/**
 * Sends one command: to the remote handler when a path argument (or `routePath`,
 * for commands whose paths sit inside a record) is remote, else to this program's core.
 */
export function workspaceCall<T>(name: string, args: CommandArgsObject = {}, routePath?: string): Promise<T> {
  if (namesRemotePath(args) || (routePath !== undefined && isRemotePath(routePath))) {
    if (!remoteHandler) return Promise.reject(new Error(REMOTE_MACHINE_NOT_CONNECTED));
    return remoteHandler(name, args) as Promise<T>;
  }
  return invokeRaw(name, args) as Promise<T>;
}

/** A call to this program's own core, whatever the paths. */
function localCall<T>(name: string, args: CommandArgsObject = {}): Promise<T> {
  return invokeRaw(name, args) as Promise<T>;
}

const slashed = (path: string) => toSlashes(path);
const slashedAnswer = (answer: Promise<string>) => answer.then(slashed);

/** Bytes from a byte answer: a base64 text is decoded, an array or buffer used as it is. */
export function toBytes(answer: unknown): Uint8Array {
  if (typeof answer === "string") return decodeBase64(answer);
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error("The file's bytes could not be read.");
}

export interface FolderEntry {
  name: string;
  path: string;
  isDir: boolean;
  ignored: boolean;
}

export interface ProjectFileEntry {
  name: string;
  path: string;
  relative: string;
}

export interface ProjectLocation {
  path: string;
  identity: string;
}

export interface PathStat {
  path: string;
  mtimeMs: number | null;
}

export interface FilePreview {
  [key: string]: unknown;
}

export interface ExternalEditor {
  id: string;
  name: string;
}

export const resolveProjectLocation = (path: string, identity?: string | null) =>
  workspaceCall<ProjectLocation | null>("resolve_project_location", { path, identity: identity ?? null });
export const listExternalEditors = () => workspaceCall<ExternalEditor[]>("list_external_editors");
export const openInExternalEditor = (editorId: string, cwd: string) =>
  workspaceCall<null>("open_in_external_editor", { editorId, cwd });
export const listDir = (path: string) => workspaceCall<FolderEntry[]>("list_dir", { path });
export const listSkills = (cwd: string, disabledPaths?: string[] | null) =>
  workspaceCall<unknown>("list_skills", { cwd, disabledPaths: disabledPaths ?? null });
export const listProjectFiles = (cwd: string) => workspaceCall<ProjectFileEntry[]>("list_project_files", { cwd });
export const createPath = (parent: string, name: string, isDir: boolean) =>
  slashedAnswer(workspaceCall<string>("create_path", { parent, name, isDir }));
export const renamePath = (path: string, name: string) => slashedAnswer(workspaceCall<string>("rename_path", { path, name }));
export const deletePath = (path: string) => workspaceCall<null>("delete_path", { path });
export const copyPath = (from: string, destParent: string) =>
  slashedAnswer(workspaceCall<string>("copy_path", { from, destParent }));
export const movePath = (from: string, destParent: string) =>
  slashedAnswer(workspaceCall<string>("move_path", { from, destParent }));
export const clipboardFilePaths = () => workspaceCall<string[]>("clipboard_file_paths").then((paths) => paths.map(slashed));
export const copyFileToClipboard = (path: string) => workspaceCall<null>("copy_file_to_clipboard", { path });
export const revealPath = (path: string) => workspaceCall<null>("reveal_path", { path });
export const openPathWithDefaultApp = (path: string) => workspaceCall<null>("open_path_with_default_app", { path });
export const homeDir = () => workspaceCall<string>("home_dir");
export const cloneRepo = (url: string, parent: string) => slashedAnswer(workspaceCall<string>("clone_repo", { url, parent }));
export const readFilePreview = (path: string, maxLines = 6, startLine?: number) =>
  workspaceCall<FilePreview>("read_file_preview", { path, maxLines, startLine });
export const readTextFile = (path: string) => workspaceCall<string>("read_text_file", { path });
/** Admits one local video for streaming; answers the address a video element plays it from. */
export const allowVideoStream = (path: string) => localCall<string>("allow_video_stream", { path }).then(convertVideoSrc);
export const readBinaryFile = (path: string) => workspaceCall<unknown>("read_binary_file", { path }).then(toBytes);
export const canonicalizeProjectImagePath = (path: string, cwd: string) =>
  localCall<{ root: string; path: string }>("canonicalize_project_image_path", { path, cwd });
export const readProjectImageFile = (path: string, cwd: string) =>
  localCall<unknown>("read_project_image_file", { path, cwd }).then(toBytes);
export function readProjectImage(root: string, path: string): Promise<Uint8Array> {
  if (root.startsWith(REMOTE_PATH_PREFIX)) return readBinaryFile(`${trimTrailingSlashes(root)}/${path.replace(/^\/+/, "")}`);
  return localCall<unknown>("read_project_image", { root, path }).then(toBytes);
}
export const saveGeneratedImage = (args: CommandArgsObject) => workspaceCall<unknown>("save_generated_image", args);
export const deleteGeneratedImages = (paths: string[]) => workspaceCall<unknown>("delete_generated_images", { paths });
export const ensureScratchChat = (name: string) => workspaceCall<unknown>("ensure_scratch_chat", { name });
export const ensureWhiteboardDir = () => slashedAnswer(workspaceCall<string>("ensure_whiteboard_dir"));
export interface InspectedPath {
  path: string;
  name: string;
  size: number;
  isDir: boolean;
}
export const inspectPaths = (paths: string[]) => workspaceCall<InspectedPath[]>("inspect_paths", { paths });
export const readFileBase64 = (path: string) => workspaceCall<string>("read_file_base64", { path });
export const writeAttachment = (name: string, data: string) => localCall<string>("write_attachment", { name, data });

export interface SavedAttachmentFile {
  path: string;
  name: string;
  size: number;
  modifiedMs: number;
  store: "pasted" | "interactive" | string;
  sessionIds: string[];
}
export interface AttachmentSession {
  id: string;
  title: string;
  cwd: string;
  harness: string;
  updatedAt: number;
  archived: boolean;
}
export interface AttachmentScan {
  pastedRoot: string;
  interactiveRoot: string;
  files: SavedAttachmentFile[];
  sessions: AttachmentSession[];
}
export interface AttachmentDeleteResult {
  deleted: string[];
  freedBytes: number;
  failed: { path: string; message: string }[];
}
export const attachmentStorageScan = () => localCall<AttachmentScan>("attachment_storage_scan");
export const attachmentStorageDelete = (paths: string[]) => localCall<AttachmentDeleteResult>("attachment_storage_delete", { paths });
export const writeBase64File = (path: string, data: string) => workspaceCall<null>("write_base64_file", { path, data });
export const writeTextFile = (path: string, content: string) => workspaceCall<null>("write_text_file", { path, content });
export function gitNestedRepos(cwd: string): Promise<unknown[]> {
  if (cwd.startsWith(REMOTE_PATH_PREFIX)) return Promise.resolve([]);
  return localCall<unknown[]>("git_nested_repos", { cwd });
}

/** The machine of a remote path ("remote://NAME/..."), or null for a local one. */
function machineOf(path: string): string | null {
  if (!path.startsWith(REMOTE_PATH_PREFIX)) return null;
  const rest = path.slice(REMOTE_PATH_PREFIX.length);
  const slash = rest.indexOf("/");
  return slash < 0 ? rest : rest.slice(0, slash);
}

/**
 * Modification times of the paths, in request order: one `stat_files` call per
 * machine, all at once. Callers send at most 64 paths at a time.
 */
export async function statFiles(paths: string[]): Promise<PathStat[]> {
  if (paths.length === 0) return [];
  const groups = new Map<string | null, string[]>();
  for (const path of paths) {
    const machine = machineOf(path);
    const group = groups.get(machine);
    if (group) group.push(path);
    else groups.set(machine, [path]);
  }
  const answers = await Promise.all([...groups.values()].map((group) => workspaceCall<PathStat[]>("stat_files", { paths: group })));
  const byPath = new Map<string, PathStat>();
  for (const answer of answers) for (const entry of answer) byPath.set(entry.path, entry);
  return paths.map((path) => byPath.get(path) ?? { path, mtimeMs: null });
}

/** The system's file dialog for several files; the chosen paths, or null when nothing was chosen. */
export async function pickFiles(title = "Attach files"): Promise<string[] | null> {
  const chosen = await call("plugin:dialog|open", { options: { multiple: true, directory: false, title } } as never);
  if (chosen === null || chosen === undefined) return null;
  const list = (Array.isArray(chosen) ? chosen : [chosen]).filter((p): p is string => typeof p === "string");
  return list.length ? list.map(slashed) : null;
}

/** The system's save dialog starting at the proposed name; the chosen path, or null when cancelled. */
export async function pickSavePath(title: string, defaultPath: string, filter: { name: string; extensions: string[] }): Promise<string | null> {
  const chosen = await call("plugin:dialog|save", { options: { title, defaultPath, filters: [filter] } } as never);
  return typeof chosen === "string" && chosen ? slashed(chosen) : null;
}

/** The last segment of a path in forward-slash form ("/" stays "/", a bare drive unchanged). */
export function basename(path: string): string {
  if (/^[A-Za-z]:$/.test(path)) return path;
  const trimmed = trimTrailingSlashes(path);
  if (trimmed === "/") return "/";
  const index = trimmed.lastIndexOf("/");
  return index < 0 ? trimmed : trimmed.slice(index + 1);
}

// The wallpaper commands run one at a time, each after the previous one ended.
let wallpaperQueue: Promise<unknown> = Promise.resolve();
function queued<T>(run: () => Promise<T>): Promise<T> {
  const next = wallpaperQueue.then(run, run);
  wallpaperQueue = next.catch(() => undefined);
  return next;
}
export const persistWallpaper = (path: string) => queued(() => localCall<unknown>("persist_wallpaper", { path }));
export const clearManagedWallpaper = () => queued(() => localCall<unknown>("clear_managed_wallpaper"));
export const retainManagedWallpaper = (path?: string | null) =>
  queued(() => localCall<unknown>("retain_managed_wallpaper", { path: path ?? null }));
