// The commit box of one repository in a session's changes: its staged and
// unstaged files with their actions, the message with its generation, and
// Commit (or Commit & Push, Commit, Push & Create PR). No amend, no pull.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { ChangeGroup, CommitBoxView, notifyGitChanged, RemoteActionsBar, usePullRequestStatus, type DiffChangeKind, type GitDiffFiles } from "../../git";

import { Minus, Plus } from "../../lib/icons";
import { prefs } from "../../lib/preferences";
import { primaryModText } from "../../lib/platform";
import { SessionCommitStore, type SessionRepoFile } from "../commitStore";

export interface SessionCommitPanelProps {
  sessionId: string;
  /** The session's folder. */
  cwd: string;
  /** The repository's folder. */
  root: string;
  files: SessionRepoFile[];
  index: GitDiffFiles | null;
  reloadIndex(): void;
  textHarness?: string;
  onOpenFile?: (path: string, options: { kind: DiffChangeKind; status: string }, pin?: boolean) => void;
}

export function SessionCommitPanel({ sessionId, cwd, root, files, index, reloadIndex, textHarness, onOpenFile }: SessionCommitPanelProps) {
  const [prReload, setPrReload] = useState(0);
  const pr = usePullRequestStatus(root, index?.branch, prReload);
  const store = useMemo(
    () =>
      new SessionCommitStore(sessionId, cwd, root, () => {
        reloadIndex();
        setPrReload((n) => n + 1);
        notifyGitChanged();
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sessionId, cwd, root],
  );
  store.index = index;
  store.files = files;
  store.pr = pr;
  store.textHarness = textHarness;
  useEffect(() => () => store.dispose(), [store]);
  // The view mode is read when the panel opens; the groups keep their own open states.
  useState(() => prefs.changesView.load());
  const [open, setOpen] = useState({ staged: true, unstaged: true });
  const state = useSyncExternalStore(store.subscribe, store.get);
  const flags = store.flags();
  const all = index?.files ?? [];
  const staged = all.filter((f) => f.staged);
  const unstaged = all.filter((f) => f.unstaged);
  const rowProps = { onOpenFile };
  return (
    <div className="changes-panel session-commit-panel" data-orvo-commit={root} data-session-commit={sessionId}>
      <CommitBox store={store} flags={flags} message={state.message} busy={state.busy} hasBranch={!!index?.branch} />
      <RemoteActionsBar store={store} state={{ index, busy: state.busy }} flags={flags} pr={pr} />
      {all.length === 0 ? (
        <div className="changes-panel-empty">{state.note ?? (!index ? "Loading changes…" : "No uncommitted changes")}</div>
      ) : (
        <div className="changes-panel-files">
          {state.note && <div className="changes-panel-note">{state.note}</div>}
          {staged.length > 0 && (
            <ChangeGroup
              title="Staged Changes"
              kind="staged"
              files={staged}
              open={open.staged}
              onToggle={() => setOpen((o) => ({ ...o, staged: !o.staged }))}
              actions={[{ title: "Unstage All Changes", icon: Minus, run: () => void store.unstageAll() }]}
              busy={state.busy}
              store={store}
              props={rowProps}
            />
          )}
          {unstaged.length > 0 && (
            <ChangeGroup
              title="Changes"
              kind="unstaged"
              files={unstaged}
              open={open.unstaged}
              onToggle={() => setOpen((o) => ({ ...o, unstaged: !o.unstaged }))}
              actions={[{ title: "Stage All Changes", icon: Plus, run: () => void store.stageAll() }]}
              busy={state.busy}
              store={store}
              props={rowProps}
            />
          )}
        </div>
      )}
    </div>
  );
}

function CommitBox({ store, flags, message, busy, hasBranch }: { store: SessionCommitStore; flags: ReturnType<SessionCommitStore["flags"]>; message: string; busy: string | null; hasBranch: boolean }) {
  return (
    <CommitBoxView
      store={store}
      flags={flags}
      message={message}
      busy={busy}
      placeholder={`Message (${primaryModText}↩ to commit)`}
      label="Commit"
      committing={busy === "commit" || busy === "pr"}
      hasBranch={hasBranch}
      options={[
        { kind: "item", id: "push", label: "Commit & Push", disabled: !flags.canCommitPush },
        { kind: "item", id: "commit", label: "Commit", disabled: !flags.canCommit },
        { kind: "item", id: "pr", label: "Commit, Push & Create PR", disabled: !flags.canCommitPushPr },
      ]}
      onOption={(id) => void store.commit(id === "pr" ? { push: true, createPr: true } : id === "push" ? { push: true } : {})}
    />
  );
}
