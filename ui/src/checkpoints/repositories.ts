// A session's changed files by the git repository each lies in, every
// repository placed under its main working copy, and the repositories of one
// main working copy gathered as the checkouts of one project, reloaded when
// the session's review changes.

import { useEffect, useState } from "react";
import { inspectPaths } from "../files";
import { gitLocateFiles, type CheckpointFile, checkpointStatus, recordsNothing } from "../git";
import { errorMessage } from "../harness/errors";
import { isRemotePath, pathKey, projectName, samePath, trimTrailingSlashes } from "../lib/paths";
import { onReviewChanged } from "../review";
import { type WorktreeList, type WorktreeRecord, listWorktrees } from "../worktrees";
import type { SessionRepoFile } from "./commitStore";

export interface SessionRepository {
  root: string;
  /** The main working copy the repository belongs to (the repository itself when unknown). */
  main: string;
  /** The repository's own entry in its worktree list, when that list could be read. */
  worktree: WorktreeRecord | null;
  files: SessionRepoFile[];
}

/** A folder the session was given to work on, and a name to show for it. */
export interface AttachedProject {
  path: string;
  name: string;
}

/** The checkouts of one main working copy that hold the session's changes. */
export interface SessionProject {
  main: string;
  name: string;
  /** The main working copy first, then the worktrees in the order their changes came. */
  checkouts: SessionRepository[];
  /** The root of the checkout shown until another is chosen. */
  preferred: string;
}

export interface SessionRepositoriesState {
  loaded: boolean;
  repositories: SessionRepository[];
  projects: SessionProject[];
  /** Changed files outside every repository. */
  outside: number;
  error: string | null;
}

export const NOTHING_TO_COMMIT = "These files aren’t in a Git repository, so there’s nothing to commit.";
export const REPOSITORIES_FAILED = "Couldn’t load repositories: ";
const INITIAL: SessionRepositoriesState = { loaded: false, repositories: [], projects: [], outside: 0, error: null };

interface Located {
  root: string;
  relative: string;
}

const readLocated = (value: unknown): Located | null => {
  const v = value as Partial<Located> | null;
  return v && typeof v.root === "string" && typeof v.relative === "string" ? { root: v.root, relative: v.relative } : null;
};

type Grouped = Omit<SessionRepository, "main" | "worktree">;

/** Groups the files by the repository `located` names for each (in the same order); the rest count as outside. */
export function groupByRepository(files: readonly CheckpointFile[], located: readonly unknown[]): { repositories: Grouped[]; outside: number } {
  const groups = new Map<string, Grouped>();
  let outside = 0;
  files.forEach((file, i) => {
    const at = readLocated(located[i]);
    if (!at) return void outside++;
    const key = pathKey(at.root);
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { root: at.root, files: [] }));
    group.files.push({ relative: at.relative, file: { relative: file.relative, path: file.path } });
  });
  return { repositories: [...groups.values()], outside };
}

/** Each repository's worktree list, asked once per repository for the page's life; null when it could not be read. */
const worktreeLists = new Map<string, Promise<WorktreeList | null>>();
function worktreeListOf(root: string): Promise<WorktreeList | null> {
  const key = pathKey(root);
  let known = worktreeLists.get(key);
  if (!known) {
    known = listWorktrees(root).catch(() => null);
    worktreeLists.set(key, known);
  }
  return known;
}

async function placed(repository: Grouped): Promise<SessionRepository> {
  const list = await worktreeListOf(repository.root);
  const main = list?.worktrees.find((w) => w.isMain)?.path ?? repository.root;
  return { ...repository, main, worktree: list?.worktrees.find((w) => samePath(w.path, repository.root)) ?? null };
}

export const PROBE_NAME = ".orvex-probe";

/**
 * A path inside `folder` for locating the folder's own repository: the
 * repository lookup answers nothing for a repository's top folder itself, so
 * it is asked about a name inside it. Nothing is ever made at that path.
 */
export const probePath = (folder: string): string => `${trimTrailingSlashes(folder).replace(/\/$/, "")}/${PROBE_NAME}`;

/**
 * The repository root holding each attached folder, in order; null for a
 * folder that is remote, missing, not a folder or in no repository. A folder
 * that cannot be located leaves the others as they are.
 */
export async function locateProjectFolders(folders: readonly string[]): Promise<(string | null)[]> {
  const local = folders.filter((f) => f.startsWith("/") && !isRemotePath(f));
  const found = local.length ? await inspectPaths(local).catch(() => []) : [];
  const present = new Set(found.filter((p) => p.isDir).map((p) => pathKey(p.path)));
  return Promise.all(
    folders.map(async (folder) => {
      if (!present.has(pathKey(folder))) return null;
      try {
        const [at] = (await gitLocateFiles([probePath(folder)])) as unknown[];
        return readLocated(at)?.root ?? null;
      } catch (error) {
        console.warn("[orvex] could not locate the repository of", folder, errorMessage(error));
        return null;
      }
    }),
  );
}

/**
 * Gathers the repositories by main working copy. A main that an attached
 * project's folder lies in is named after that project (the first such), and
 * the checkout holding the folder is preferred; such projects come first, in
 * the order given, then the other repositories in the order of their changes.
 */
export function groupByProject(
  repositories: readonly SessionRepository[],
  projects: readonly { name: string; root: string | null; main: string | null }[],
): SessionProject[] {
  const groups = new Map<string, SessionProject>();
  for (const p of projects) {
    if (!p.root || !p.main) continue;
    const key = pathKey(p.main);
    if (!groups.has(key)) groups.set(key, { main: p.main, name: p.name, checkouts: [], preferred: p.root });
  }
  for (const r of repositories) {
    const key = pathKey(r.main);
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { main: r.main, name: projectName(r.main), checkouts: [], preferred: r.root }));
    if (samePath(r.root, r.main)) group.checkouts.unshift(r);
    else group.checkouts.push(r);
  }
  return [...groups.values()]
    .filter((g) => g.checkouts.length)
    .map((g) => (g.checkouts.some((c) => samePath(c.root, g.preferred)) ? g : { ...g, preferred: g.checkouts[0].root }));
}

export async function loadSessionRepositories(
  sessionId: string,
  cwd: string,
  attached: readonly AttachedProject[] = [],
): Promise<Omit<SessionRepositoriesState, "loaded" | "error">> {
  const { files } = await checkpointStatus(sessionId, cwd);
  if (!files.length) return { repositories: [], projects: [], outside: 0 };
  const [located, roots] = await Promise.all([gitLocateFiles(files.map((f) => f.path)), locateProjectFolders(attached.map((p) => p.path))]);
  const grouped = groupByRepository(files, Array.isArray(located) ? located : []);
  const repositories = await Promise.all(grouped.repositories.map(placed));
  const projects = await Promise.all(
    attached.map(async (p, i) => {
      const root = roots[i];
      const list = root ? await worktreeListOf(root) : null;
      return { name: p.name, root, main: root ? (list?.worktrees.find((w) => w.isMain)?.path ?? root) : null };
    }),
  );
  return { repositories, projects: groupByProject(repositories, projects), outside: grouped.outside };
}

const NO_PROJECTS: readonly AttachedProject[] = [];

/** The session's repositories while `visible`; an answer overtaken by a newer load is dropped. */
export function useSessionRepositories(sessionId: string, cwd: string, visible: boolean, attached: readonly AttachedProject[] = NO_PROJECTS): SessionRepositoriesState {
  const [state, setState] = useState<{ key: string; value: SessionRepositoriesState }>({ key: "", value: INITIAL });
  const key = JSON.stringify([sessionId, cwd, attached]);
  useEffect(() => {
    if (!visible || !sessionId || recordsNothing(cwd)) return;
    let request = 0;
    let live = true;
    const load = async () => {
      const mine = ++request;
      try {
        const value = await loadSessionRepositories(sessionId, cwd, attached);
        if (live && mine === request) setState({ key, value: { loaded: true, error: null, ...value } });
      } catch (error) {
        if (live && mine === request) setState({ key, value: { ...INITIAL, loaded: true, error: errorMessage(error) } });
      }
    };
    void load();
    const off = onReviewChanged((id) => {
      if (!id || id === sessionId) void load();
    });
    return () => {
      live = false;
      off();
    };
  }, [key, visible, sessionId, cwd]);
  return state.key === key ? state.value : INITIAL;
}
