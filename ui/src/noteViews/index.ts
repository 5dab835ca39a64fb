// The notes views: the Notes view and its surface over the workspace, and the
// pieces the task editor shares (tag editor, Preview/Source tabs).
export { closeNotes, NotesSurface, NotesTool, notesOpen, openNote, openNotes } from "./surface";
export { DROP_GUARD_MS, ImageInsertionOverlay, InsertImageButton, isModeToggleKey, NoteModeTabs, NoteTagsEditor, useMarkdownMode, useNoteImageInsertion, type MarkdownMode, type NoteImageInsertion } from "./views/NotePieces";
