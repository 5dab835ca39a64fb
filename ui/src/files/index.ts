// Project files in the front end: the page's file-change watcher.

export { FileWatcher, STAT_BATCH, watchFileChanges, refreshWatchedFiles, notifyFilesChanged, recordFileSaved, type StatFiles } from "./watcher";
