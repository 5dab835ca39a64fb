// The file views' public face: the file editor, the media pane, the markdown
// view and document preview, the finders and the explorer, and the
// registration that puts them into the workspace's panes and panels.

export { registerFileViews } from "./views";
export { MediaPane, type MediaPaneProps } from "./MediaPane";
export { LocalMediaPlayer, type LocalMediaPlayerProps } from "./LocalMedia";
export { MarkdownDocumentPreview, MarkdownViewShell, modeFor, rememberMode, type MarkdownViewShellProps, type ViewMode } from "./markdownView";
export { PreviewFind } from "./previewFind";
export { openFileFind } from "./find";
export { FILE_EDITOR_AUTOSAVE_DELAY_MS } from "./editorSession";
export { imageTypeOfBytes } from "./media";
