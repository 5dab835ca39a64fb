// The project picker at the head of the composer's workspace bar: the
// session's project, and the known projects to move it to (a session that
// already holds messages continues as a new one in the chosen project).

import { isProjectFolder } from "../lib/paths";
import { ProjectSwitcher, useProjectLists } from "../projects";
import { currentRootActions } from "../workspace";

export function ComposerProjectPicker({ sessionId, cwd, onDone }: { sessionId: string; cwd: string; onDone(): void }) {
  const current = isProjectFolder(cwd) ? cwd : null;
  const lists = useProjectLists(current);
  return (
    <span className="composer-project-picker" data-composer-project>
      <ProjectSwitcher
        compact
        projects={lists.all}
        current={current}
        decor={lists.decor}
        onChoose={(path) => {
          currentRootActions()?.sessions.changeSessionFolder(sessionId, path);
          onDone();
        }}
      />
    </span>
  );
}
