// The repositories directly inside a project folder that is no repository
// itself, and the one the user works in, remembered per folder.

import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { gitNestedRepos } from "../files";
import { isProjectFolder, pathKey } from "../lib/paths";
import { prefs } from "../lib/preferences";
import { useActiveWorkingCopy } from "./activeCopy";

export interface NestedRepo {
  path: string;
  name: string;
}

export const NESTED_REPOS_FAILED = "Couldn't look for repositories inside the project";

let choices: Record<string, string> | null = null;
const listeners = new Set<() => void>();
const readChoices = (): Record<string, string> => (choices ??= prefs.nestedRepoChoice.load());

/** Remembers `path` as the repository the user works in inside `folder`. */
export function chooseNestedRepo(folder: string, path: string): void {
  choices = { ...readChoices(), [pathKey(folder)]: path };
  try {
    prefs.nestedRepoChoice.save(choices);
  } catch {
    // A refused write keeps the choice for this page.
  }
  for (const l of [...listeners]) l();
}

const readRepos = (value: unknown): NestedRepo[] =>
  Array.isArray(value) ? value.filter((r): r is NestedRepo => !!r && typeof r.path === "string" && typeof r.name === "string").map(({ path, name }) => ({ path, name })) : [];

/** The chosen repository when still listed, else the first one, else the folder itself. */
export function chosenRepoCwd(folder: string, repos: readonly NestedRepo[], chosen: string | undefined): string {
  if (!repos.length) return folder;
  return (chosen && repos.find((r) => pathKey(r.path) === pathKey(chosen))?.path) || repos[0].path;
}

/**
 * The repository the git actions of `folder` apply to: the folder itself, or
 * in a folder of repositories the one chosen there. The folder is looked at
 * afresh, so a repository added or removed since the list was shown counts.
 */
export async function repositoryOf(folder: string): Promise<string> {
  if (!isProjectFolder(folder)) return folder;
  const repos = readRepos(await gitNestedRepos(folder).catch(() => []));
  return chosenRepoCwd(folder, repos, readChoices()[pathKey(folder)]);
}

export function useNestedRepos(folder: string, enabled: boolean): { repos: NestedRepo[]; repoCwd: string; refresh(): void } {
  const [state, setState] = useState<{ folder: string; repos: NestedRepo[] }>({ folder, repos: [] });
  const [counter, setCounter] = useState(0);
  useEffect(() => {
    if (!enabled || !folder || folder === "~") return;
    let live = true;
    gitNestedRepos(folder).then(
      (answer) => live && setState({ folder, repos: readRepos(answer) }),
      (error: unknown) => {
        console.warn(NESTED_REPOS_FAILED, error);
        if (live) setState({ folder, repos: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [folder, enabled, counter]);
  const subscribe = useCallback((l: () => void) => {
    listeners.add(l);
    return () => listeners.delete(l);
  }, []);
  const chosen = useSyncExternalStore(subscribe, () => readChoices()[pathKey(folder)]);
  const repos = state.folder === folder ? state.repos : [];
  return { repos, repoCwd: chosenRepoCwd(folder, repos, chosen), refresh: () => setCounter((n) => n + 1) };
}

/**
 * The folder a project's Changes and History work on: the worktree chosen in
 * its switcher, else in a folder of repositories the chosen one, else the
 * project folder itself.
 */
export function useGitFolder(project: string): string {
  const active = useActiveWorkingCopy(project);
  const { repoCwd } = useNestedRepos(project, isProjectFolder(project));
  return active?.path ?? repoCwd;
}
