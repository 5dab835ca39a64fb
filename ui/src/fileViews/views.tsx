// The file views the workspace shows: the editor or the media pane for the
// file entries of panes, and the explorer in the sidebar and the right panel.

import { useEffect, useMemo } from "react";
import { registerLocalMediaView, sendFilesToPhone } from "../chat";
import { useRepositoryIndex } from "../git";
import { registerLazyView } from "../lib/lazyViews";
import { explorerDecorations } from "../sidebar";
import { useNestedRepos } from "../worktrees";
import { isFileBacked, registerEntryBody, registerProjectPanelView, useRootActions, type EntryBodyProps, type SidePanelProps } from "../workspace";
import { ExplorerTree } from "./ExplorerTree";
import type { FileEditorProps } from "./FileEditor";
import { registerFileFind } from "./find";
import { isLocalMedia } from "./media";
import { LocalMediaPlayer } from "./LocalMedia";
import { MediaPane } from "./MediaPane";

const LazyFileEditor = registerLazyView<FileEditorProps>("file editor", () => import("./FileEditor").then((m) => m.FileEditor));

function FileEntryBody({ entry, visible }: EntryBodyProps) {
  const root = useRootActions();
  useEffect(() => (visible ? registerFileFind() : undefined), [visible]);
  const cwd = entry.projectCwd || entry.cwd;
  if (isLocalMedia(entry.path)) return <MediaPane path={entry.path} cwd={cwd} visible={visible} />;
  return (
    <LazyFileEditor
      path={entry.path}
      cwd={cwd}
      active={visible}
      showDiff={!!entry.review}
      onDirtyChange={(_, dirty) => root.tabs.setEntryDirty(entry.id, dirty)}
      onErrorCountChange={(_, count) => root.tabs.setEntryProblems(entry.id, count)}
      onOpenFile={(path, line, column) => root.projects.openFile(path, line ? { line, column } : null)}
    />
  );
}

/** The explorer of the project folder, opening files and following moves in the workspace. */
export function ExplorerPanel({ cwd }: SidePanelProps) {
  const root = useRootActions();
  const { index } = useRepositoryIndex(cwd.startsWith("remote://") ? "" : cwd);
  const statuses = useMemo(() => explorerDecorations((index?.files ?? []).map((f) => ({ path: f.relative, status: f.status }))), [index]);
  const { repos } = useNestedRepos(cwd, !cwd.startsWith("remote://"));
  return (
    <ExplorerTree
      cwd={cwd}
      gitStatuses={statuses}
      nestedRepos={repos}
      onOpenFile={(path, options) => root.projects.openFile(path, null, { pin: options.pin, altKey: options.altKey })}
      onOpenTerminal={(folder) => void root.projects.newTerminal(folder)}
      onFileMoved={root.projects.followFileMove}
      onFileDeleted={root.projects.followFileDelete}
      onSearch={() => root.views.openFileSearch()}
      onSendToPhone={(paths) => sendFilesToPhone(paths)}
    />
  );
}

/** Registers the file views with the workspace. */
export function registerFileViews(): void {
  registerEntryBody((entry) => isFileBacked(entry) && !entry.changes, FileEntryBody);
  registerProjectPanelView("files", ExplorerPanel);
  registerLocalMediaView({ accepts: isLocalMedia, view: LocalMediaPlayer });
}
