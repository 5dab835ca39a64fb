// The phone's views of a project: its files, one file's text with colours,
// a file search, the uncommitted changes, the git state and the git actions,
// its worktrees and the agent accounts' usage. Files are read only through
// the core's phone file commands, which keep every path inside the folder.

import { call } from "../../lib/bridgeCall";
import { samePath } from "../../lib/paths";
import {
  gitCommit,
  gitDiffFiles,
  gitDiffIndex,
  gitFileDiff,
  gitPrStatus,
  gitPush,
  gitStageAll,
  gitStageFile,
  gitSync,
  gitUnstageAll,
  gitUnstageFile,
  highlightDiffLines,
  highlightText,
  computeUnifiedDiff,
  notifyGitChanged,
  readHighlightJob,
  startHighlightJob,
  phoneLanguage,
  generateCommitMessage,
  gitPrCreate,
  preparePullRequestContent,
  pullRequestNumber,
  recordPullRequestAction,
} from "../../git";
import { HARNESS_IDS } from "../../harness/types";
import { isRemotePath } from "../../lib/paths";
import { cached, listProjectFiles, rank, type ProjectFileEntry } from "../../files";

export const FILE_TEXT_LIMIT = 1_048_576;
export const IMMEDIATE_HIGHLIGHT = 120_000;
export const CHANGE_FILES = 30;
export const CHANGE_BUDGET = 1_000_000;
export const SEARCH_RESULTS = 50;

export const OUTSIDE_PROJECT = "That is outside the project";
export const PROJECT_GONE = "Project is no longer available";
export const WORKTREE_GONE = "That worktree is no longer available";

export interface Worktree {
  path: string;
  branch?: string | null;
  main?: boolean;
  missing?: boolean;
}

export interface ProjectFolders {
  /** The project folders this window lists, in catalog order. */
  folders(): string[];
  worktrees(folder: string): Promise<Worktree[]>;
  /** Every file of the folder, from the window's file index when it holds the folder. */
  files(folder: string): Promise<readonly ProjectFileEntry[]>;
}

/** A project's catalog id: its folder percent-encoded as a URI component. */
export const projectIdOf = (folder: string) => encodeURIComponent(folder);

const text = (v: unknown) => (typeof v === "string" ? v : "");

export function projectFolder(deps: ProjectFolders, projectId: unknown): string {
  const folder = deps.folders().find((f) => projectIdOf(f) === projectId);
  if (!folder) throw new Error(PROJECT_GONE);
  return folder;
}

const usableWorktrees = (list: Worktree[]) => list.filter((w) => !w.main && !w.missing);

/** The project's worktree at `path`, neither its main one nor missing, else "That worktree is no longer available". */
export async function projectWorktree(deps: ProjectFolders, folder: string, path: string): Promise<Worktree> {
  const tree = usableWorktrees(await deps.worktrees(folder)).find((w) => samePath(w.path, path));
  if (!tree) throw new Error(WORKTREE_GONE);
  return tree;
}

/** The folder a request acts on: the project's, or one of its listed worktrees. */
export async function requestFolder(deps: ProjectFolders, params: Record<string, unknown>): Promise<string> {
  const folder = projectFolder(deps, params.projectId);
  if (typeof params.worktreePath !== "string") return folder;
  return (await projectWorktree(deps, folder, params.worktreePath)).path;
}

/** A path from the phone as a relative path inside the folder, else "That is outside the project". */
export function insideRelative(path: string): string {
  const parts: string[] = [];
  if (path.startsWith("/") || path.startsWith("\\") || /^[A-Za-z]:/.test(path)) throw new Error(OUTSIDE_PROJECT);
  for (const part of path.split(/[\\/]+/)) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (!parts.length) throw new Error(OUTSIDE_PROJECT);
      parts.pop();
    } else parts.push(part);
  }
  return parts.join("/");
}

/** The phone's path as a relative path of `root`: an absolute path only when it lies under the root. */
export function phonePath(root: string, path: string): string {
  const base = root.replace(/[\\/]+$/, "");
  if (path === base) return "";
  if (path.startsWith(base + "/")) return insideRelative(path.slice(base.length + 1));
  return insideRelative(path);
}

const lastName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

export async function projectWorktrees(deps: ProjectFolders, params: Record<string, unknown>) {
  const folder = projectFolder(deps, params.projectId);
  const worktrees = usableWorktrees(await deps.worktrees(folder)).map((w) => ({ path: w.path, name: w.branch || lastName(w.path) }));
  return { worktrees };
}

export async function projectFiles(deps: ProjectFolders, params: Record<string, unknown>) {
  const root = await requestFolder(deps, params);
  const entries = await call<{ name: string; isDir: boolean; ignored: boolean }[]>("mobile_list_dir", { root, relative: phonePath(root, text(params.path)) });
  return { entries: entries.map((e) => ({ name: e.name, isDir: e.isDir, ignored: e.ignored })) };
}

/**
 * The one file of the folder's index that a path names when it is not where
 * the phone looked: the indexed path that ends with it, else the one that
 * ends with it in another letter case; none when several do.
 */
export function lookUpFile(files: readonly ProjectFileEntry[], relative: string): string | null {
  if (!relative) return null;
  const paths = files.map((f) => f.relative.replace(/\\/g, "/"));
  for (const fold of [(t: string) => t, (t: string) => t.toLowerCase()]) {
    const tail = fold(relative);
    const found = paths.filter((p) => fold(p) === tail || fold(p).endsWith(`/${tail}`));
    if (found.length) return found.length === 1 ? found[0] : null;
  }
  return null;
}

/** The file's text; one the index finds under another relative path is read from there. */
async function readProjectText(deps: ProjectFolders, root: string, relative: string): Promise<{ relative: string; text: string }> {
  try {
    return { relative, text: await call<string>("mobile_read_text_file", { root, relative }) };
  } catch (first) {
    // A path the core refuses stays refused; only a file that is not there is looked for.
    if ((first instanceof Error ? first.message : String(first)) === OUTSIDE_PROJECT) throw first;
    const found = lookUpFile(await deps.files(root).catch(() => []), relative);
    if (found === null || found === relative) throw first;
    return { relative: found, text: await call<string>("mobile_read_text_file", { root, relative: found }).catch(() => Promise.reject(first)) };
  }
}

export async function projectFile(deps: ProjectFolders, params: Record<string, unknown>) {
  const root = await requestFolder(deps, params);
  const asked = text(params.path);
  const relative = phonePath(root, asked);
  const read = await readProjectText(deps, root, relative);
  // The phone's own path is reported unless the file was found elsewhere.
  const path = read.relative === relative ? asked : read.relative;
  const whole = read.text;
  const chars = [...whole.slice(0, FILE_TEXT_LIMIT * 2)];
  const truncated = chars.length > FILE_TEXT_LIMIT || whole.length > FILE_TEXT_LIMIT * 2;
  const body = truncated ? chars.slice(0, FILE_TEXT_LIMIT).join("") : whole;
  const out: Record<string, unknown> = { path, text: body, truncated };
  if (phoneLanguage(path)) {
    if (body.length <= IMMEDIATE_HIGHLIGHT) {
      const colours = await highlightText(path, body);
      if (colours) out.highlighted = colours;
    } else {
      const job = startHighlightJob(path, body);
      if (job) out.highlightJob = job;
    }
  }
  return out;
}

export function projectFileHighlight(params: Record<string, unknown>) {
  const from = typeof params.from === "number" && params.from > 0 ? Math.floor(params.from) : 0;
  return readHighlightJob(text(params.job), from);
}

/** The folder's files: the window's file index when it already holds the folder, else a fresh listing. */
export async function indexedFiles(folder: string): Promise<readonly ProjectFileEntry[]> {
  return cached(folder) ?? (await listProjectFiles(folder));
}

export async function projectSearch(deps: ProjectFolders, params: Record<string, unknown>) {
  const query = text(params.query).trim();
  if (!query) return { results: [] };
  const root = await requestFolder(deps, params);
  const ranked = rank(await deps.files(root), query, [], SEARCH_RESULTS);
  return { results: ranked.map((f) => ({ path: f.relative, name: f.name })) };
}

interface ChangedFile {
  relative: string;
  status?: string;
  additions?: number;
  deletions?: number;
  staged?: boolean;
  unstaged?: boolean;
}

export async function projectChanges(deps: ProjectFolders, params: Record<string, unknown>) {
  const folder = await requestFolder(deps, params);
  const status = (await gitDiffFiles(folder)) as unknown as { branch?: string | null; files?: ChangedFile[] };

  let budget = CHANGE_BUDGET;
  const files: Record<string, unknown>[] = [];
  for (const [i, f] of (status.files ?? []).entries()) {
    const entry: Record<string, unknown> = {
      relative: f.relative,
      status: ["added", "deleted", "untracked"].includes(String(f.status)) ? f.status : "modified",
      additions: f.additions ?? 0,
      deletions: f.deletions ?? 0,
      staged: !!f.staged,
      unstaged: !!f.unstaged,
      lines: [],
    };
    if (i < CHANGE_FILES && budget > 0) {
      const diff = await gitFileDiff(folder, f.relative, f.unstaged ? "unstaged" : "staged").catch(() => null);
      const before = diff?.original ?? "";
      const after = diff?.current ?? "";
      if (diff && !diff.binary && !diff.tooLarge && before.length + after.length <= budget) {
        budget -= before.length + after.length;
        const lines = computeUnifiedDiff(before, after).lines;
        const coloured = await highlightDiffLines(f.relative, before, after, lines);
        entry.lines = coloured?.lines ?? lines;
        if (coloured) entry.palette = coloured.palette;
      }
    }
    files.push(entry);
  }
  return { branch: status.branch ?? "", files, ...(typeof params.worktreePath === "string" ? { worktreePath: params.worktreePath } : {}) };
}

export async function projectGit(deps: ProjectFolders, params: Record<string, unknown>) {
  const folder = await requestFolder(deps, params);
  // The index read carries the branch's remote, upstream and distances; the plain file read leaves them out.
  const summary = await gitDiffIndex(folder);
  const pr = await gitPrStatus(folder).catch(() => null);
  const number = (pr as { number?: number } | null)?.number;
  return {
    branch: summary.branch ?? "",
    files: summary.files.length,
    remote: !!summary.remote,
    upstream: !!summary.upstream,
    defaultBranch: summary.defaultBranch ?? "",
    ahead: summary.ahead,
    behind: summary.behind,
    aheadOfDefault: summary.aheadOfDefault,
    canGenerate: !isRemotePath(folder),
    pr: number ? { number, url: text((pr as { url?: string }).url) } : null,
  };
}

const helperHarness = (v: unknown) => (typeof v === "string" && (HARNESS_IDS as readonly string[]).includes(v) ? v : undefined);

/** Opens a pull request of the folder's branch with generated texts: its address. */
async function openPullRequest(folder: string, harness: string | undefined): Promise<{ url: string }> {
  const prepared = await preparePullRequestContent(folder, harness);
  if (prepared.status !== "ready") throw new Error("Could not prepare pull request content");
  const { title, body, base, head } = prepared.content;
  const url = String(await gitPrCreate(folder, title, body, base, head)).trim();
  recordPullRequestAction(folder, pullRequestNumber(url));
  return { url };
}

/** "project.gitAction"; de-duplication and the 20-second wait are the bridge's. */
export async function projectGitAction(deps: ProjectFolders, params: Record<string, unknown>) {
  const folder = await requestFolder(deps, params);
  const paths = Array.isArray(params.paths) ? params.paths.filter((p): p is string => typeof p === "string") : [];
  const harness = helperHarness(params.harness);
  try {
    switch (params.action) {
      case "stage":
        for (const p of paths) await gitStageFile(folder, insideRelative(p));
        return {};
      case "unstage":
        for (const p of paths) await gitUnstageFile(folder, insideRelative(p));
        return {};
      case "stageAll":
        await gitStageAll(folder);
        return {};
      case "unstageAll":
        await gitUnstageAll(folder);
        return {};
      case "generate":
        if (isRemotePath(folder)) throw new Error("Commit messages can't be generated for remote projects");
        return { message: await generateCommitMessage(folder, harness) };
      case "commit": {
        await gitCommit(folder, text(params.message));
        if (params.push !== true && params.createPr !== true) return {};
        await gitPush(folder);
        await gitPrStatus(folder).catch(() => null);
        return params.createPr === true ? await openPullRequest(folder, harness) : {};
      }
      case "sync": {
        const before = await gitDiffIndex(folder);
        await gitSync(folder);
        if (before.ahead > 0) await gitPrStatus(folder).catch(() => null);
        return {};
      }
      case "pr": {
        const state = await gitDiffIndex(folder);
        if (state.ahead > 0 || !state.upstream) await gitPush(folder);
        return await openPullRequest(folder, harness);
      }
      default:
        throw new Error("Unsupported git action");
    }
  } finally {
    notifyGitChanged();
  }
}
