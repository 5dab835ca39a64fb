// The composer's "{n} repos" button of a folder holding several repositories:
// each with its branch; choosing one makes it the folder's repository and
// opens its changes.

import { useRef, useState } from "react";
import { useBranches } from "../../git";
import { FolderTree } from "../../lib/icons";
import { samePath } from "../../lib/paths";
import { Popover } from "../../lib/popover";
import { currentRootActions } from "../../workspace";
import { chooseNestedRepo, type NestedRepo } from "../nestedRepos";
import { MenuRow } from "./menu";

export const REPOS_NOTE = "Open a repository in Changes to switch its branch.";

/** A repository's branch as the list shows it: "…" while loading, "No branch" when unknown. */
export function repoBranchText(branches: { current: string | null; detached: boolean } | null): string {
  if (!branches) return "…";
  if (branches.detached) return branches.current ? `detached ${branches.current}` : "detached";
  return branches.current || "No branch";
}

function RepoRow({ repo, chosen, onChoose }: { repo: NestedRepo; chosen: boolean; onChoose(): void }) {
  const branches = useBranches(repo.path);
  return <MenuRow label={repo.name} description={repoBranchText(branches)} icon={<FolderTree size={13} />} selected={chosen} data={{ "data-nested-repo": repo.path }} onChoose={onChoose} />;
}

export function NestedReposButton({ folder, repos, repoCwd, side = "top" }: { folder: string; repos: readonly NestedRepo[]; repoCwd: string; side?: "top" | "bottom" }) {
  const trigger = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button ref={trigger} type="button" className="composer-pill" aria-haspopup="menu" aria-expanded={open} data-nested-repos={folder} onClick={() => setOpen((v) => !v)}>
        <FolderTree size={12} aria-hidden />
        <span>{repos.length} repos</span>
      </button>
      {open && (
        <Popover anchor={trigger} side={side} align="start" width={260} maxHeight={360} onDismiss={() => setOpen(false)} className="composer-menu" aria-label="Repositories in this folder">
          <div className="composer-menu-heading">Repositories in this folder</div>
          <div role="menu" aria-label="Repositories in this folder" className="composer-menu-list">
            {repos.map((r) => (
              <RepoRow
                key={r.path}
                repo={r}
                chosen={samePath(r.path, repoCwd)}
                onChoose={() => {
                  chooseNestedRepo(folder, r.path);
                  setOpen(false);
                  currentRootActions()?.projects.openAllChanges(null, r.path);
                }}
              />
            ))}
          </div>
          <div className="composer-menu-footer">{REPOS_NOTE}</div>
        </Popover>
      )}
    </>
  );
}
