// The git views the workspace shows: the changes panel beside the panes and the
// working-tree diff in review tabs.

import { changesEntry, registerEntryBody, registerSidePanel, type EntryBodyProps, type SidePanelProps } from "../workspace";
import { ChangesPanel } from "./changes/ChangesPanel";
import { WorkingTreeDiff } from "./diff/WorkingTreeDiff";

function SourceControlPanel({ cwd, openEntry }: SidePanelProps) {
  return (
    <ChangesPanel
      cwd={cwd}
      onOpenFile={(path, { kind }, pin) => openEntry(changesEntry(cwd, path, kind), pin)}
      onOpenAllChanges={(kind) => openEntry(changesEntry(cwd, null, kind), true)}
    />
  );
}

function ChangesEntryBody({ entry, visible }: EntryBodyProps) {
  const focusPath = entry.path && entry.path !== entry.cwd ? entry.path : null;
  return <WorkingTreeDiff cwd={entry.cwd} focusPath={focusPath} focusKind={entry.focusKind ?? null} visible={visible} />;
}

export function registerGitViews(): void {
  registerSidePanel(SourceControlPanel);
  registerEntryBody((entry) => entry.changes === true, ChangesEntryBody);
}
