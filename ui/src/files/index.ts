// The files feature's public face: the workspace file API, the page's
// file-change watcher, the project locations store, the project file cache
// with its ranking and file references, project search wrappers and the
// shared file UI pieces.

export * from "./fileApi";
export { FileWatcher, STAT_BATCH, watchFileChanges, refreshWatchedFiles, notifyFilesChanged, recordFileSaved, type StatFiles } from "./watcher";
export * from "./projectLocations";
export {
  cached,
  cancelProjectSearch,
  invalidate,
  isLocalSearchableFolder,
  isSearchableFolder,
  load,
  preload,
  projectFileCache,
  rank,
  recentFiles,
  rememberOpened,
  requestProjectFileRefresh,
  searchProject,
  subscribe,
  type ProjectSearchMatch,
  type ProjectSearchOptions,
  type ProjectSearchResult,
  type RankedFile,
} from "./projectFileCache";
export { relatedProjects, resolveProjectFileReference, setKnownProjectsSource, type KnownProjects, type ReferenceOptions } from "./fileReferences";
export { containsTokens, matchPath, matchTokens, type FuzzyMatch } from "./fuzzy";
export { ContextMenu, type ContextMenuProps } from "./ui/ContextMenu";
export { firstItem, menuKey, stepItem, type MenuEntry, type MenuItem, type MenuSeparator } from "./ui/menuModel";
export { extensionChains, FileIcon, iconIdFor, type FileIconProps } from "./ui/fileIcons";
export { FILE_DRAG_EVENT, subscribeFileDrag, useFileDrag, type FileDragDetail, type FileDragOptions } from "./ui/useFileDrag";
export { attachWheelContainment, shouldContainWheel, useWheelContainment } from "./ui/wheelContainment";
export { Dialog, type DialogProps, type DialogSize } from "./ui/Dialog";
export { AttachmentChip, FullScreenImage, PendingAttachmentChip, type AttachmentChipProps, type ChipAttachment } from "./ui/AttachmentChip";
