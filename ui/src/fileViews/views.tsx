// The file views the workspace shows: the editor or the media pane for the
// file entries of panes, and the explorer in the sidebar and the right panel.

import { useEffect } from "react";
import { registerLazyView } from "../lib/lazyViews";
import { isFileBacked, registerEntryBody, useRootActions, type EntryBodyProps } from "../workspace";
import type { FileEditorProps } from "./FileEditor";
import { registerFileFind } from "./find";
import { isLocalMedia } from "./media";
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

/** Registers the file views with the workspace. */
export function registerFileViews(): void {
  registerEntryBody((entry) => isFileBacked(entry) && !entry.changes, FileEntryBody);
}
