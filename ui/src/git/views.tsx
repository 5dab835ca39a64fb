// The git views the workspace shows: the changes panel beside the panes, and
// the diff entries of panes by kind: a commit, one side of one file, the
// working-tree changes (and, with the unified viewer chosen, every other
// review entry), and the sidebar's History tab. The working-tree and commit
// views load as their own scripts.

import { registerLazyView } from "../lib/lazyViews";
import { prefs } from "../lib/preferences";
import { changesEntry, commitEntry, diffEntry, isSpecialEntry, registerEntryBody, registerHistoryPanel, registerSidePanel, type EntryBodyProps, type SidePanelProps } from "../workspace";
import { ChangesPanel } from "./changes/ChangesPanel";
import { FileDiffView } from "./diff/FileDiffView";
import { HistoryGraph } from "./history/HistoryGraph";
import type { GitHistoryCommit } from "./types";

const WorkingTreeDiff = registerLazyView("working-tree diff", () => import("./diff/WorkingTreeDiff").then((m) => m.default));
const CommitDiff = registerLazyView("commit diff", () => import("./diff/CommitDiff").then((m) => m.default));

const openCommit = (cwd: string, openEntry: SidePanelProps["openEntry"]) => (commit: GitHistoryCommit, pin?: boolean) =>
  openEntry(commitEntry(cwd, { sha: commit.sha, shortSha: commit.shortSha, subject: commit.subject }), pin);

/** The sidebar's History tab: the detailed history of the project folder. */
function HistoryPanel({ cwd, openEntry }: SidePanelProps) {
  return <HistoryGraph cwd={cwd} enabled onOpenCommit={openCommit(cwd, openEntry)} />;
}

function SourceControlPanel({ cwd, openEntry }: SidePanelProps) {
  return (
    <ChangesPanel
      cwd={cwd}
      onOpenFile={(path, { kind }, pin) => openEntry(diffEntry(path, cwd, kind), pin)}
      onOpenAllChanges={(kind) => openEntry(changesEntry(cwd, null, kind), true)}
      onOpenCommit={openCommit(cwd, openEntry)}
    />
  );
}

function ChangesEntryBody({ entry, visible }: EntryBodyProps) {
  const focusPath = entry.path && entry.path !== entry.cwd ? entry.path : null;
  return <WorkingTreeDiff cwd={entry.cwd} focusPath={focusPath} focusKind={entry.focusKind ?? entry.changeKind ?? null} visible={visible} />;
}

function CommitEntryBody({ entry, visible }: EntryBodyProps) {
  return <CommitDiff cwd={entry.cwd} sha={entry.commit?.sha ?? null} visible={visible} />;
}

function FileDiffEntryBody({ entry, visible }: EntryBodyProps) {
  return <FileDiffView cwd={entry.cwd} path={entry.diff!.path} kind={entry.diff!.kind} visible={visible} />;
}

/** A review entry the file editor would show, taken by the unified viewer when the user chose it. */
const unifiedReview = (entry: EntryBodyProps["entry"]) =>
  !!entry.review && !entry.diff && !entry.sessionChanges && !isSpecialEntry(entry) && prefs.diffViewer.load() === "unified";

export function registerGitViews(): void {
  registerSidePanel(SourceControlPanel);
  registerHistoryPanel(HistoryPanel);
  registerEntryBody((entry) => !!entry.commit, CommitEntryBody);
  registerEntryBody((entry) => !!entry.diff, FileDiffEntryBody);
  registerEntryBody((entry) => entry.changes === true || unifiedReview(entry), ChangesEntryBody);
}
