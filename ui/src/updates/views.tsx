// The update notice, the What's new dialog, the release-notes tab body and
// the About row of the settings. Views only read what they are given and
// call the updater module's operations.

import { useEffect, useState, type ReactNode } from "react";
import { ModalFrame } from "../lib/modalFrame";
import { changelogFor, NOTES_NOT_AVAILABLE, releaseNotesDescription } from "./changelog";
import { checkForUpdates, currentVersion, downloadingText, installUpdate, packageInstructions, packageManager, type UpdateSnapshot } from "./updater";

/** Renders Markdown; the chat's renderer unless another is given. */
export type MarkdownRenderer = (markdown: string) => ReactNode;
let render: MarkdownRenderer = (text) => <div className="release-notes-markdown">{text}</div>;

/** The chat hands in its markdown view at start; until then the notes show as plain text. */
export function setReleaseNotesRenderer(renderer: MarkdownRenderer): void {
  render = renderer;
}

const markdown: MarkdownRenderer = (text) => render(text);

export interface UpdateNoticePanelProps {
  /** The version of the installed-update marker this window started with, or null. */
  installedVersion: string | null;
  snapshot: UpdateSnapshot | null;
  onWhatsNew(version: string): void;
  onInstall(): void;
}

/** The sidebar's update area: the "Updated to" notice and the update button; nothing when neither applies. */
export function UpdateNoticePanel({ installedVersion, snapshot, onWhatsNew, onInstall }: UpdateNoticePanelProps) {
  const [dismissed, setDismissed] = useState(false);
  const showNotice = !!installedVersion && !dismissed;
  const showButton = snapshot?.phase === "available" || snapshot?.phase === "downloading";
  if (!showNotice && !showButton) return null;
  const downloading = snapshot?.phase === "downloading";
  return (
    <div className="flex flex-col gap-1 px-2 py-1" data-update-area="">
      {showNotice && (
        <div className="flex items-center gap-2 rounded-md border border-[var(--border)] px-2 py-1 text-sm">
          <img src="/icon.png" alt="" className="h-5 w-5" />
          <button type="button" className="flex min-w-0 flex-1 flex-col items-start text-left" onClick={() => onWhatsNew(installedVersion!)}>
            <span className="truncate font-medium">Updated to {installedVersion}</span>
            <span className="text-xs opacity-70">What's new</span>
          </button>
          <button type="button" aria-label="Dismiss update notification" onClick={() => setDismissed(true)}>
            ×
          </button>
        </div>
      )}
      {showButton && (
        <button type="button" className="flex items-center gap-2 rounded-md px-2 py-1 text-sm hover:bg-[var(--hover)] disabled:opacity-70" disabled={downloading} onClick={onInstall}>
          {downloading && <span className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />}
          <span className="flex-1 text-left">{downloading ? downloadingText(snapshot?.progress) : `Update to ${snapshot?.availableVersion}`}</span>
          <span className="text-xs opacity-60">v{snapshot?.currentVersion}</span>
        </button>
      )}
    </div>
  );
}

export interface ReleaseNotesDialogProps {
  version: string;
  onClose(): void;
  renderMarkdown?: MarkdownRenderer;
}

/** What's new for a version; callers show the not-available message instead when `changelogFor` finds nothing. */
export function ReleaseNotesDialog({ version, onClose, renderMarkdown = markdown }: ReleaseNotesDialogProps) {
  const notes = changelogFor(version);
  return (
    <ModalFrame
      labelledBy="whats-new-title"
      describedBy="whats-new-description"
      className="flex w-[560px] max-w-[90vw] flex-col gap-2 rounded-lg bg-[var(--surface,#1e1e1e)] p-4 shadow-xl"
      style={{ maxHeight: "min(72vh, 640px)" }}
      onClose={onClose}
    >
      <h2 id="whats-new-title" className="text-base font-semibold">
        What's new
      </h2>
      <p id="whats-new-description" className="text-xs opacity-70">
        {notes ? releaseNotesDescription(notes) : `Orvex ${version}`}
      </p>
      <article aria-label={`What's new in Orvex ${version}`} className="min-h-0 overflow-auto">
        {notes ? renderMarkdown(notes.body) : NOTES_NOT_AVAILABLE}
      </article>
    </ModalFrame>
  );
}

/** The body of a "release-notes:{version}" editor tab. */
export function ReleaseNotesTab({ version, renderMarkdown = markdown }: { version: string; renderMarkdown?: MarkdownRenderer }) {
  const notes = changelogFor(version);
  return (
    <article aria-label="Release notes" className="mx-auto max-w-3xl p-6">
      {notes ? renderMarkdown(notes.section) : NOTES_NOT_AVAILABLE}
    </article>
  );
}

export function aboutDescription(snapshot: UpdateSnapshot, packageManaged?: "deb" | "rpm"): string {
  switch (snapshot.phase) {
    case "available":
      return `Version ${snapshot.availableVersion} is available.`;
    case "downloading":
      return downloadingText(snapshot.progress);
    case "checking":
      return "Checking for updates…";
    case "current":
      return "You're on the latest version.";
    case "error":
      return snapshot.error || "Update check failed.";
    case "idle":
      return packageManaged ? packageInstructions(packageManaged) : "Orvex updates itself from the release feed.";
  }
}

/** Settings › General › About: the "Version" row (id `update`). */
export function AboutCard({ onWhatsNew }: { onWhatsNew(version: string): void }) {
  const [snapshot, setSnapshot] = useState<UpdateSnapshot>({ phase: "idle", currentVersion: "…" });
  const [managed, setManaged] = useState<"deb" | "rpm" | undefined>();
  useEffect(() => {
    let live = true;
    void Promise.all([currentVersion(), packageManager()]).then(([version, kind]) => {
      if (!live) return;
      setManaged(kind);
      setSnapshot((s) => ({ ...s, currentVersion: version }));
    });
    return () => {
      live = false;
    };
  }, []);
  const busy = snapshot.phase === "checking" || snapshot.phase === "downloading";
  const known = snapshot.currentVersion !== "…";
  return (
    <section aria-label="About" className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold">About</h3>
      <div id="update" className="flex items-center gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-sm">
            Version <span className="opacity-70">{snapshot.currentVersion}</span>
          </div>
          <div className="whitespace-pre-line text-xs opacity-70">{aboutDescription(snapshot, snapshot.packageManaged ?? managed)}</div>
        </div>
        <button type="button" disabled={!known} onClick={() => onWhatsNew(snapshot.currentVersion)}>
          What's new
        </button>
        <button
          type="button"
          disabled={busy}
          onClick={() => (snapshot.phase === "available" ? installUpdate(setSnapshot, snapshot.currentVersion) : checkForUpdates(setSnapshot))}
        >
          {busy && <span className="mr-1 inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />}
          {snapshot.phase === "available" ? "Download" : "Check for updates"}
        </button>
      </div>
    </section>
  );
}
