// The inset sidebar's project header: the project slots with the current
// project's picker, then the nested-repository picker (when the project holds
// several repositories), "Go to File" and the project menu.

import { useRef, useState } from "react";
import { MoreHorizontal, Search } from "../../lib/icons";
import { isProjectFolder, pathKey } from "../../lib/paths";
import { primaryModText } from "../../lib/platform";
import { ProjectMenu, ProjectSlots, useProjectLists, type MenuPlace } from "../../projects";
import { NestedReposButton, useNestedRepos } from "../../worktrees";

export interface InsetProjectHeaderProps {
  current: string;
  onSelect(path: string): void;
  onOpenFolder(): void;
  onGoToFile(): void;
  onReveal?(path: string): void;
  onArchive?(path: string): void;
  onDelete?(path: string): void;
}

export function InsetProjectHeader(p: InsetProjectHeaderProps) {
  const real = isProjectFolder(p.current);
  const nested = useNestedRepos(p.current, real);
  const lists = useProjectLists(p.current);
  const menuButton = useRef<HTMLButtonElement | null>(null);
  const [menu, setMenu] = useState<MenuPlace | null>(null);
  const openMenu = () => {
    const box = menuButton.current?.getBoundingClientRect();
    setMenu(box ? { x: box.left, y: box.bottom + 2 } : { x: 0, y: 0 });
  };
  return (
    <div className="inset-project-header" data-inset-project-header>
      <ProjectSlots current={p.current} onSelect={p.onSelect} onOpenFolder={p.onOpenFolder} />
      {real && (
        <div className="inset-project-tools">
          {nested.repos.length > 0 && <NestedReposButton folder={p.current} repos={nested.repos} repoCwd={nested.repoCwd} side="bottom" />}
          <button type="button" className="inset-project-tool" aria-label={`Go to File (${primaryModText}P)`} title={`Go to File (${primaryModText}P)`} onClick={p.onGoToFile}>
            <Search size={13} />
          </button>
          <button
            ref={menuButton}
            type="button"
            className="inset-project-tool"
            aria-label="Project actions"
            title="Project actions"
            aria-haspopup="menu"
            aria-expanded={!!menu}
            onClick={() => (menu ? setMenu(null) : openMenu())}
          >
            <MoreHorizontal size={13} />
          </button>
        </div>
      )}
      {menu && real && (
        <ProjectMenu
          path={p.current}
          at={menu}
          decor={lists.decor}
          groups={lists.groups}
          groupId={lists.assignments[pathKey(p.current)] ?? null}
          inset
          onClose={() => setMenu(null)}
          onReveal={p.onReveal}
          onArchive={p.onArchive}
          onDelete={p.onDelete}
        />
      )}
    </div>
  );
}
