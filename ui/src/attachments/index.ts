// The attachments feature's public face: the composer's attachment model,
// each session's tray of waiting attachments with its chips and drop
// handling, and the saved-files page of the settings.

export * from "./model";
export { attachmentTrays, resetAttachmentTrays, useAttachmentTray, NOTHING_DROPPED, NOT_A_FILE_DRAG, PASTE_FAILED, type PendingChip, type TrayState } from "./tray";
export { AttachmentTray, useAttachmentDrop } from "./AttachmentTray";
