// The pull request of a folder's branch, as the changes panel's flags read it.
// `git_pr_status` is answered by the GitHub feature of the core; until it
// answers, every status reads as null and the pull-request buttons stay off.

import { useEffect, useState } from "react";
import type { GitPrStatus } from "../types";
import { gitPrStatus } from "../wrappers";

const prCache = new Map<string, GitPrStatus | null>();

export function usePullRequestStatus(cwd: string, branch: string | null | undefined, reloadCounter = 0): GitPrStatus | null {
  const usable = !!cwd && cwd !== "~" && !!branch;
  const [status, setStatus] = useState<GitPrStatus | null>(() => (usable ? (prCache.get(cwd) ?? null) : null));
  useEffect(() => {
    if (!usable) {
      setStatus(null);
      return;
    }
    let live = true;
    const load = () =>
      gitPrStatus(cwd).then(
        (answer) => {
          prCache.set(cwd, answer ?? null);
          if (live) setStatus(answer ?? null);
        },
        () => {
          prCache.set(cwd, null);
          if (live) setStatus(null);
        },
      );
    void load();
    window.addEventListener("focus", load);
    return () => {
      live = false;
      window.removeEventListener("focus", load);
    };
  }, [cwd, branch, usable, reloadCounter]);
  return usable ? status : null;
}
