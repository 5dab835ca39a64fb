// The folder picker at the head of the composer's workspace bar: the
// session's project, and the known projects to move it to (a session that
// already holds messages continues as a new one in the chosen project).

import { isLocalProject, FolderPicker } from "../projects";
import { currentRootActions } from "../workspace";

export function ComposerProjectPicker({ sessionId, cwd, onDone }: { sessionId: string; cwd: string; onDone(): void }) {
  return (
    <span className="composer-project-picker" data-composer-project>
      <FolderPicker
        folder={cwd}
        side="top"
        emptyText="No project"
        maxWidth={220}
        onChoose={(path) => {
          currentRootActions()?.sessions.changeSessionFolder(sessionId, path);
          onDone();
        }}
        onNewTerminal={isLocalProject(cwd) ? () => void currentRootActions()?.projects.newTerminal(cwd) : undefined}
      />
    </span>
  );
}
