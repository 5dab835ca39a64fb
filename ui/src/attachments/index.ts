// The attachments feature's public face: the composer's attachment model,
// each session's tray of waiting attachments with its chips and drop
// handling, and the saved-files page of the settings.

export * from "./model";
export { copyImage, copyText, copyTextAndHtml, copyWithAttachments, messageHtml, type CopiedFile } from "./clipboard";
export { attachmentTrays, resetAttachmentTrays, useAttachmentTray, NOTHING_DROPPED, NOT_A_FILE_DRAG, PASTE_FAILED, type PendingChip, type TrayState } from "./tray";
export { ATTACH_TO_CHAT_EVENT, AttachmentTray, useAttachToChat, useAttachmentDrop } from "./AttachmentTray";
export { fileUrlPaths, isFileUrl, pasteFromClipboard, readClipboardImage, readPastedAttachments, FILES_MARKER, type ClipboardPaste } from "./pasted";
export { NATIVE_DROP_EVENT, dropPointInPage, subscribeNativeFileDrops, type DropView, type NativeFileDrop } from "./nativeDrops";
export { ProjectImage, projectImagePath, type ProjectImageProps } from "./ProjectImage";
export { SavedFilesPage } from "./SavedFilesPage";
export {
  countText,
  dateBounds,
  deletedNotice,
  deleteWarning,
  displayName,
  formatBytes,
  groupFiles,
  parseDay,
  viewFiles,
  SavedFilesStore,
  type FileGroup,
  type Grouping,
} from "./savedFiles";

import { registerSettingsPage } from "../settings";
import { ensureScratchChat } from "../files";
import { provideFeatureServices } from "../workspace";
import { SavedFilesPage } from "./SavedFilesPage";

/** Puts the saved-files page in the Storage settings and gives new Ask chats their scratch folders. */
export function installAttachments(): void {
  registerSettingsPage("storage", { component: SavedFilesPage });
  provideFeatureServices({ ensureScratchChat: async (name) => String(await ensureScratchChat(name)) });
}
