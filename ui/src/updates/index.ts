export * from "./changelog";
export * from "./updater";
export { AboutCard, aboutDescription, ReleaseNotesDialog, ReleaseNotesTab, UpdateNoticePanel, setReleaseNotesRenderer, type MarkdownRenderer, type ReleaseNotesDialogProps, type UpdateNoticePanelProps } from "./views";

import { changelogFor, NOTES_NOT_AVAILABLE } from "./changelog";
import { showDialog } from "../lib/dialog";

/**
 * Opening What's new: the not-available message when the build has no notes
 * for the version; otherwise `show` opens the dialog.
 */
export async function openWhatsNew(version: string, show: (version: string) => void): Promise<void> {
  if (!changelogFor(version)) {
    await showDialog({ message: NOTES_NOT_AVAILABLE });
    return;
  }
  show(version.trim());
}
