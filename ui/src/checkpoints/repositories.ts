// A session's changed files by the git repository each lies in, every
// repository placed under its main working copy, reloaded when the
// session's review changes.

import { useEffect, useState } from "react";
import { gitLocateFiles } from "../git";
import { errorMessage } from "../harness/errors";
import { pathKey } from "../lib/paths";
import { onReviewChanged } from "../review";
import { listWorktrees } from "../worktrees/wrappers";
import type { SessionRepoFile } from "./commitStore";
import type { CheckpointFile } from "./types";
import { checkpointStatus, recordsNothing } from "./wrappers";

export interface SessionRepository {
  root: string;
  /** The main working copy the repository belongs to (the repository itself when unknown). */
  main: string;
  files: SessionRepoFile[];
}

export interface SessionRepositoriesState {
  loaded: boolean;
  repositories: SessionRepository[];
  /** Changed files outside every repository. */
  outside: number;
  error: string | null;
}

export const NOTHING_TO_COMMIT = "These files aren’t in a Git repository, so there’s nothing to commit.";
export const REPOSITORIES_FAILED = "Couldn’t load repositories: ";
const INITIAL: SessionRepositoriesState = { loaded: false, repositories: [], outside: 0, error: null };

interface Located {
  root: string;
  relative: string;
}

const readLocated = (value: unknown): Located | null => {
  const v = value as Partial<Located> | null;
  return v && typeof v.root === "string" && typeof v.relative === "string" ? { root: v.root, relative: v.relative } : null;
};

/** Groups the files by the repository `located` names for each (in the same order); the rest count as outside. */
export function groupByRepository(files: readonly CheckpointFile[], located: readonly unknown[]): { repositories: Omit<SessionRepository, "main">[]; outside: number } {
  const groups = new Map<string, Omit<SessionRepository, "main">>();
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

/** Each repository's main working copy, asked once per repository for the page's life. */
const mains = new Map<string, Promise<string>>();
function mainWorkingCopy(root: string): Promise<string> {
  const key = pathKey(root);
  let known = mains.get(key);
  if (!known) {
    known = listWorktrees(root).then(
      (list) => list.worktrees.find((w) => w.isMain)?.path ?? root,
      () => root,
    );
    mains.set(key, known);
  }
  return known;
}

export async function loadSessionRepositories(sessionId: string, cwd: string): Promise<Omit<SessionRepositoriesState, "loaded" | "error">> {
  const { files } = await checkpointStatus(sessionId, cwd);
  if (!files.length) return { repositories: [], outside: 0 };
  const located = await gitLocateFiles(files.map((f) => f.path));
  const grouped = groupByRepository(files, Array.isArray(located) ? located : []);
  const repositories = await Promise.all(grouped.repositories.map(async (r) => ({ ...r, main: await mainWorkingCopy(r.root) })));
  return { repositories, outside: grouped.outside };
}

/** The session's repositories while `visible`; an answer overtaken by a newer load is dropped. */
export function useSessionRepositories(sessionId: string, cwd: string, visible: boolean): SessionRepositoriesState {
  const [state, setState] = useState<{ key: string; value: SessionRepositoriesState }>({ key: "", value: INITIAL });
  const key = JSON.stringify([sessionId, cwd]);
  useEffect(() => {
    if (!visible || !sessionId || recordsNothing(cwd)) return;
    let request = 0;
    let live = true;
    const load = async () => {
      const mine = ++request;
      try {
        const value = await loadSessionRepositories(sessionId, cwd);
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
