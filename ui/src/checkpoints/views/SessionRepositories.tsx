// A session's changed repositories above its diffs: each project's checkout,
// under its main working copy, with the commit panel of the session's files
// there; a project whose changes lie in several checkouts offers the others.

import { useEffect, useRef, useState } from "react";
import { useRepositoryIndex } from "../../git";
import { Check, ChevronDown, GitBranch } from "../../lib/icons";
import { pathKey, projectName, samePath, tildePath } from "../../lib/paths";
import { Popover } from "../../lib/popover";
import { currentRootActions, currentSessionHost, diffEntry } from "../../workspace";
import { worktreeLabel } from "../../worktrees";
import { moveMenuFocus } from "../../worktrees";
import { NOTHING_TO_COMMIT, REPOSITORIES_FAILED, useSessionRepositories, type AttachedProject, type SessionProject, type SessionRepository } from "../repositories";
import { SessionCommitPanel } from "./SessionCommitPanel";

interface Props {
  sessionId: string;
  cwd: string;
  visible: boolean;
  /** The folders the session was given to work on; their checkouts are named after them. */
  projects?: readonly AttachedProject[];
  /** Hears the number of changed files in repositories whenever it changes. */
  onCount?: (n: number) => void;
}

export function SessionRepositories({ sessionId, cwd, visible, projects, onCount }: Props) {
  const state = useSessionRepositories(sessionId, cwd, visible, projects);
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
      {state.projects.map((p) => (
        <Project key={p.main} project={p} sessionId={sessionId} cwd={cwd} textHarness={harness} />
      ))}
    </div>
  );
}

/** The checkout chosen for each session's project while the page lives. */
const chosenCheckouts = new Map<string, string>();
const choiceKey = (sessionId: string, main: string) => `${sessionId}\n${pathKey(main)}`;

/** The checkout of `project` to show: the one chosen before while it still has changes, else the preferred one. */
export function shownCheckout(sessionId: string, project: SessionProject): SessionRepository {
  const chosen = chosenCheckouts.get(choiceKey(sessionId, project.main));
  const at = (root: string | undefined) => (root ? project.checkouts.find((c) => samePath(c.root, root)) : undefined);
  return at(chosen) ?? at(project.preferred) ?? project.checkouts[0];
}

function Project({ project, sessionId, cwd, textHarness }: { project: SessionProject; sessionId: string; cwd: string; textHarness?: string }) {
  const [, setChosen] = useState(0);
  const shown = shownCheckout(sessionId, project);
  const choose = (root: string) => {
    chosenCheckouts.set(choiceKey(sessionId, project.main), root);
    setChosen((n) => n + 1);
  };
  const chooser = project.checkouts.length > 1 ? <CheckoutChooser project={project} shown={shown} onChoose={choose} /> : null;
  return <Repository key={shown.root} name={project.name} chooser={chooser} repository={shown} sessionId={sessionId} cwd={cwd} textHarness={textHarness} />;
}

const checkoutLabel = (c: SessionRepository) => (c.worktree ? worktreeLabel(c.worktree) : projectName(c.root));

function CheckoutChooser({ project, shown, onChoose }: { project: SessionProject; shown: SessionRepository; onChoose(root: string): void }) {
  const button = useRef<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const title = `Switch ${project.name} working copy`;
  const heading = `${project.name} working copies`;
  return (
    <>
      <button ref={button} type="button" className="working-copy-button" title={title} aria-label={title} aria-expanded={open} data-checkout-chooser={project.main} onClick={() => setOpen((v) => !v)}>
        <GitBranch size={12} aria-hidden />
        <span className="working-copy-label">{checkoutLabel(shown)}</span>
        <ChevronDown size={11} aria-hidden />
      </button>
      {open && (
        <Popover anchor={button} side="bottom" align="start" gap={4} width={280} maxHeight={360} onDismiss={() => setOpen(false)} role="dialog" aria-label={heading} className="project-picker working-copy-list">
          <div className="working-copy-heading">{heading}</div>
          <div className="project-picker-list" role="listbox" aria-label={heading} onKeyDown={moveMenuFocus}>
            {project.checkouts.map((c) => {
              const selected = c === shown;
              return (
                <button
                  key={c.root}
                  type="button"
                  role="option"
                  aria-selected={selected}
                  autoFocus={selected}
                  className="project-picker-row"
                  data-menu-row
                  data-checkout={c.root}
                  onClick={() => {
                    onChoose(c.root);
                    setOpen(false);
                  }}
                >
                  <span className="project-picker-check">{selected && <Check size={13} />}</span>
                  <GitBranch size={13} aria-hidden />
                  <span className="project-picker-text">
                    <span className="project-picker-label">{checkoutLabel(c)}</span>
                    <span className="project-picker-path">{samePath(c.root, project.main) ? "Project folder" : tildePath(c.root)}</span>
                  </span>
                </button>
              );
            })}
          </div>
        </Popover>
      )}
    </>
  );
}

interface RepositoryProps {
  name: string;
  chooser: React.ReactNode;
  repository: SessionRepository;
  sessionId: string;
  cwd: string;
  textHarness?: string;
}

function Repository({ name, chooser, repository, sessionId, cwd, textHarness }: RepositoryProps) {
  const { index, reload } = useRepositoryIndex(repository.root);
  const nested = !samePath(repository.main, repository.root);
  return (
    <section className="session-repository" data-session-repository={repository.root}>
      <div className="session-repository-heading" title={repository.root}>
        <span className="session-repository-name">{name}</span>
        {chooser ?? (
          <>
            {nested && <span className="session-repository-path">{projectName(repository.root)}</span>}
            {index?.branch && <span className="session-repository-path">{index.branch}</span>}
          </>
        )}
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
