// The notes views: the Notes view and its surface over the workspace, and the
// pieces the task editor shares (tag editor, Preview/Source tabs).
export { closeNotes, NotesSurface, NotesTool, notesOpen, openNote, openNotes } from "./surface";
export { imagePasteHandler, isModeToggleKey, NoteModeTabs, NoteTagsEditor, useMarkdownMode, type MarkdownMode } from "./views/NotePieces";
