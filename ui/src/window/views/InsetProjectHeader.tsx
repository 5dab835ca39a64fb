// The inset sidebar's project header: the project slots whose current slot
// is the project's picker (opening the project menu), then the nested-repository picker (when the project holds
// several repositories), "Go to File" and the project menu.

import { useRef, useState } from "react";
import { MoreHorizontal, Search } from "../../lib/icons";
import { isProjectFolder, pathKey } from "../../lib/paths";
import { primaryModText } from "../../lib/platform";
import { ProjectMenu, ProjectSlots, useProjectLists, type MenuPlace, type ProjectMenuActions } from "../../projects";
import { NestedReposButton, ProjectHeaderPicker, useNestedRepos } from "../../worktrees";

export interface InsetProjectHeaderProps extends ProjectMenuActions {
  current: string;
  onSelect(path: string): void;
  onOpenFolder(): void;
  onGoToFile(): void;
}

export function InsetProjectHeader({ current, onSelect, onOpenFolder, onGoToFile, ...actions }: InsetProjectHeaderProps) {
  const real = isProjectFolder(current);
  const nested = useNestedRepos(current, real);
  const lists = useProjectLists(current);
  const menuButton = useRef<HTMLButtonElement | null>(null);
  const [menu, setMenu] = useState<MenuPlace | null>(null);
  const openMenu = () => {
    const box = menuButton.current?.getBoundingClientRect();
    setMenu(box ? { x: box.left, y: box.bottom + 2 } : { x: 0, y: 0 });
  };
  return (
    <div className="inset-project-header" data-inset-project-header>
      <ProjectSlots
        current={current}
        onSelect={onSelect}
        onOpenFolder={onOpenFolder}
        currentPicker={real ? <ProjectHeaderPicker project={current} onSelectProject={onSelect} onNewProject={onOpenFolder} /> : undefined}
      />
      {real && (
        <div className="inset-project-tools">
          {nested.repos.length > 0 && <NestedReposButton folder={current} repos={nested.repos} repoCwd={nested.repoCwd} side="bottom" />}
          <button type="button" className="inset-project-tool" aria-label={`Go to File (${primaryModText}P)`} title={`Go to File (${primaryModText}P)`} onClick={onGoToFile}>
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
          path={current}
          at={menu}
          decor={lists.decor}
          groups={lists.groups}
          groupId={lists.assignments[pathKey(current)] ?? null}
          inset
          onClose={() => setMenu(null)}
          {...actions}
        />
      )}
    </div>
  );
}
