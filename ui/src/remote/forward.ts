// File and git commands of a project on another machine: the path arguments
// become host paths, the command runs on the host as "workspace.run", and the
// host paths of the answer come back as "remote://" paths of that machine.

import type { CommandArgsObject } from "../files";
import { buildRemotePath, parseRemotePath } from "../lib/paths";
import { machineForEnvironment, remoteRequest } from "./machines";

export const NOT_FORWARDABLE = "This isn\u2019t available for projects on another machine yet.";
export const ONE_MACHINE_ONLY = "Files can only be copied or moved within one machine.";
export const MACHINE_NOT_STORED = "This project\u2019s machine isn\u2019t connected on this computer.";
export const HOST_UPDATE_NEEDED = "Update Orvex Host in Connections settings to use this project\u2019s files.";

export const FORWARDABLE_COMMANDS: ReadonlySet<string> = new Set([
  "list_dir", "list_project_files", "read_text_file", "read_binary_file", "read_file_preview", "write_text_file",
  "stat_files", "create_path", "rename_path", "delete_path", "copy_path", "move_path", "git_diff_index",
  "git_diff_files", "git_diff_stats", "git_file_diff", "git_stage_contents", "git_stage_file", "git_unstage_file",
  "git_discard_file", "git_discard_all", "git_stage_all", "git_unstage_all", "git_commit", "git_locate_files",
  "git_head_message", "git_push", "git_pull", "git_sync", "git_pr_status", "git_pr_create", "git_history",
  "git_commit_files", "git_commit_file_diff", "git_staged_context", "git_range_context", "git_branches",
  "git_checkout", "git_create_branch", "git_stash", "git_worktrees", "search_project",
]);

const PATH_KEYS = ["path", "cwd", "parent", "from", "destParent", "paths"] as const;
/** Commands whose `paths` are names inside the repository, sent as they are. */
const RELATIVE_PATHS = new Set(["git_commit", "git_staged_context"]);

const UNSUPPORTED_ON_HOST = /unsupported\s+(host method|remote operation|workspace command)/i;

class MixedMachines extends Error {}

/** The arguments with every remote path as a host path, and the machine's environment id. */
export function toHostArguments(command: string, args: CommandArgsObject): { args: CommandArgsObject; environmentId: string | null } {
  let environmentId: string | null = null;
  const convertText = (value: unknown): unknown => {
    if (typeof value !== "string") return value;
    const parts = parseRemotePath(value);
    if (!parts || (environmentId !== null && parts.environmentId !== environmentId)) throw new MixedMachines(ONE_MACHINE_ONLY);
    environmentId = parts.environmentId;
    return parts.hostPath;
  };
  const convert = (value: unknown): unknown => (Array.isArray(value) ? value.map(convertText) : convertText(value));
  const out: CommandArgsObject = { ...args };
  for (const key of PATH_KEYS) {
    if (!(key in args) || args[key] === undefined || args[key] === null) continue;
    if (key === "paths" && RELATIVE_PATHS.has(command)) continue;
    out[key] = convert(args[key]);
  }
  const options = args.options;
  if (typeof options === "object" && options !== null && !Array.isArray(options) && "cwd" in options) {
    const inner = options as Record<string, unknown>;
    if (inner.cwd !== undefined && inner.cwd !== null) out.options = { ...inner, cwd: convert(inner.cwd) };
  }
  return { args: out, environmentId };
}

const joined = (cwd: unknown, path: unknown): unknown => {
  if (typeof path !== "string" || typeof cwd !== "string") return path;
  return `${cwd.replace(/\/+$/, "")}/${path}`;
};

type Mapper = (text: unknown) => unknown;

function mapEach(list: unknown, key: string, map: Mapper): unknown {
  if (!Array.isArray(list)) return list;
  return list.map((item) => (typeof item === "object" && item !== null && key in item ? { ...item, [key]: map((item as Record<string, unknown>)[key]) } : item));
}

function mapField(value: unknown, key: string, map: Mapper): unknown {
  if (typeof value !== "object" || value === null || Array.isArray(value) || !(key in value)) return value;
  return { ...value, [key]: map((value as Record<string, unknown>)[key]) };
}

/** The host paths of a command's answer as remote paths of the machine. */
export function toRemoteResult(command: string, hostArgs: CommandArgsObject, result: unknown, environmentId: string): unknown {
  const remote: Mapper = (text) => (typeof text === "string" ? buildRemotePath(environmentId, text) : text);
  const underCwd: Mapper = (text) => remote(joined(hostArgs.cwd, text));
  switch (command) {
    case "git_locate_files":
      return mapEach(result, "root", remote);
    case "create_path":
    case "rename_path":
    case "copy_path":
    case "move_path":
      return remote(result);
    case "list_dir":
    case "list_project_files":
    case "stat_files":
      return mapEach(result, "path", remote);
    case "git_diff_index":
    case "git_diff_files":
      return mapField(result, "files", (files) => mapEach(files, "path", underCwd));
    case "git_file_diff":
    case "git_commit_file_diff":
      return mapField(result, "path", underCwd);
    case "git_commit_files":
      return mapEach(result, "path", underCwd);
    case "search_project":
      return mapField(result, "matches", (matches) => mapEach(matches, "path", remote));
    case "git_worktrees":
      return mapField(mapField(result, "defaultRoot", remote), "worktrees", (list) => mapEach(list, "path", remote));
    default:
      return result;
  }
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String((e as { message?: unknown })?.message ?? e));

/** Runs one file or git command of a remote project on its machine. */
export async function forwardWorkspaceCommand(command: string, args: CommandArgsObject): Promise<unknown> {
  if (!FORWARDABLE_COMMANDS.has(command)) throw new Error(NOT_FORWARDABLE);
  let converted: ReturnType<typeof toHostArguments>;
  try {
    converted = toHostArguments(command, args);
  } catch (e) {
    throw e instanceof MixedMachines ? new Error(e.message) : e;
  }
  const { environmentId } = converted;
  if (environmentId === null) throw new Error(NOT_FORWARDABLE);
  const machine = await machineForEnvironment(environmentId);
  if (!machine) throw new Error(MACHINE_NOT_STORED);
  let result: unknown;
  try {
    result = await remoteRequest(machine.id, "workspace.run", { command, args: converted.args });
  } catch (e) {
    const message = messageOf(e);
    if (UNSUPPORTED_ON_HOST.test(message)) throw new Error(HOST_UPDATE_NEEDED);
    throw e;
  }
  return toRemoteResult(command, converted.args, result, environmentId);
}
