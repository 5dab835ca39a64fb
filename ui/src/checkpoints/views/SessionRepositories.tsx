// A session's changed repositories above its diffs: each repository, under
// its main working copy, with the commit panel of the session's files there.

import { useEffect, useRef } from "react";
import { useRepositoryIndex } from "../../git";
import { projectName, samePath } from "../../lib/paths";
import { currentRootActions, currentSessionHost, diffEntry } from "../../workspace";
import { NOTHING_TO_COMMIT, REPOSITORIES_FAILED, useSessionRepositories, type SessionRepository } from "../repositories";
import { SessionCommitPanel } from "./SessionCommitPanel";

/** `onCount` hears the number of changed files in repositories whenever it changes. */
export function SessionRepositories({ sessionId, cwd, visible, onCount }: { sessionId: string; cwd: string; visible: boolean; onCount?: (n: number) => void }) {
  const state = useSessionRepositories(sessionId, cwd, visible);
  const count = state.repositories.reduce((n, r) => n + r.files.length, 0);
  const report = useRef(onCount);
  report.current = onCount;
  useEffect(() => report.current?.(count), [count]);
  if (!state.loaded) return null;
  if (state.error) return <div className="session-repositories-error" role="alert">{REPOSITORIES_FAILED + state.error}</div>;
  if (!state.repositories.length) return state.outside ? <div className="session-repositories-empty">{NOTHING_TO_COMMIT}</div> : null;
  const harness = currentSessionHost()?.session(sessionId)?.harness;
  return (
    <div className="session-repositories" data-session-repositories={sessionId}>
      {state.repositories.map((r) => (
        <Repository key={r.root} repository={r} sessionId={sessionId} cwd={cwd} textHarness={harness} />
      ))}
    </div>
  );
}

function Repository({ repository, sessionId, cwd, textHarness }: { repository: SessionRepository; sessionId: string; cwd: string; textHarness?: string }) {
  const { index, reload } = useRepositoryIndex(repository.root);
  const nested = !samePath(repository.main, repository.root);
  return (
    <section className="session-repository" data-session-repository={repository.root}>
      <div className="session-repository-heading" title={repository.root}>
        <span className="session-repository-name">{projectName(repository.main)}</span>
        {nested && <span className="session-repository-path">{projectName(repository.root)}</span>}
        {index?.branch && <span className="session-repository-path">{index.branch}</span>}
      </div>
      <SessionCommitPanel
        sessionId={sessionId}
        cwd={cwd}
        root={repository.root}
        files={repository.files}
        index={index}
        reloadIndex={reload}
        textHarness={textHarness}
        onOpenFile={(path, { kind }, pin) => currentRootActions()?.tabs.openEntry(diffEntry(path, repository.root, kind), pin)}
      />
    </section>
  );
}
