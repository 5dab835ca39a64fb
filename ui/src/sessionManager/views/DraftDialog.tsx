// The draft dialog: a Todo's launch written or edited, saved as a draft or
// started at once. Until the quick composer's launch form is in the
// program, the dialog holds its prompt field, with the project and agent of
// the launch shown above it.

import { useState } from "react";
import { ModalFrame } from "../../lib/modalFrame";
import { projectName } from "../../lib/paths";
import type { QuickLaunch } from "../launch";
import "../sessionManager.css";

export const DRAFT_DESCRIPTION = "Save to Draft keeps it in Session Manager to start later. Start begins the session now.";

export interface DraftDialogProps {
  launch: QuickLaunch;
  editing: boolean;
  title?: string;
  description?: string;
  onSave(launch: QuickLaunch): Promise<void>;
  onStart?(launch: QuickLaunch): Promise<void>;
  onClose(): void;
}

export function DraftDialog({ launch, editing, title, description = DRAFT_DESCRIPTION, onSave, onStart, onClose }: DraftDialogProps) {
  const [prompt, setPrompt] = useState(launch.prompt);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (action: (l: QuickLaunch) => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await action({ ...launch, prompt });
      onClose();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      setBusy(false);
    }
  };
  const blank = !prompt.trim();
  return (
    <ModalFrame labelledBy="draft-dialog-title" describedBy="draft-dialog-description" className="draft-dialog" dataName="draft-dialog" closeButton={false} onClose={() => !busy && onClose()}>
      <h2 id="draft-dialog-title">{title ?? (editing ? "Edit Draft" : "Add Draft to Sessions")}</h2>
      <p id="draft-dialog-description">{description}</p>
      <div className="draft-dialog-launch">
        <span title={launch.cwd}>{projectName(launch.cwd)}</span>
        <span>
          {launch.harness}
          {launch.model ? ` · ${launch.model}` : ""}
        </span>
      </div>
      <textarea aria-label="Prompt" placeholder="What should the session do?" value={prompt} autoFocus onChange={(e) => setPrompt(e.target.value)} />
      {error && (
        <div className="session-board-error" role="alert">
          {error}
        </div>
      )}
      <div className="draft-dialog-actions">
        <button type="button" disabled={busy} onClick={onClose}>
          Cancel
        </button>
        {onStart && (
          <button type="button" disabled={busy || blank} onClick={() => void run(onStart)}>
            Start
          </button>
        )}
        <button type="button" className="draft-dialog-primary" disabled={busy || blank} onClick={() => void run(onSave)}>
          {editing ? "Save changes" : "Save to Draft"}
        </button>
      </div>
    </ModalFrame>
  );
}
