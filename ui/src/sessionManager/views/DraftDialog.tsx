// The draft dialog: a Todo's launch written or edited, saved as a draft or
// started at once. The launch form itself is the host's (the quick
// composer's card, embedded); the dialog runs one action at a time, closes
// on success and stays open on failure, the form showing the error.

import { useRef, type ReactNode } from "react";
import { ModalFrame } from "../../lib/modalFrame";
import type { QuickLaunch } from "../launch";
import "../sessionManager.css";

export const DRAFT_DESCRIPTION = "Save to Draft keeps it in Session Manager to start later. Start begins the session now.";

/** What the dialog hands the launch form it hosts. */
export interface DraftEditorProps {
  initialLaunch: QuickLaunch;
  submitLabel: string;
  onSubmitLaunch(launch: QuickLaunch): Promise<void>;
  onStartLaunch?(launch: QuickLaunch, reveal: boolean): Promise<void>;
  onDismiss(): void;
}

export interface DraftDialogProps {
  launch: QuickLaunch;
  editing: boolean;
  title?: string;
  description?: string;
  onSave(launch: QuickLaunch): Promise<void>;
  onStart?(launch: QuickLaunch, reveal: boolean): Promise<void>;
  onClose(): void;
  editor(props: DraftEditorProps): ReactNode;
}

export function DraftDialog({ launch, editing, title, description = DRAFT_DESCRIPTION, onSave, onStart, onClose, editor }: DraftDialogProps) {
  const busy = useRef(false);
  // One action at a time; a failure is thrown back to the form, which shows it and keeps the text.
  const run = async (action: () => Promise<void>) => {
    if (busy.current) return;
    busy.current = true;
    try {
      await action();
    } finally {
      busy.current = false;
    }
    onClose();
  };
  const close = () => {
    if (!busy.current) onClose();
  };
  return (
    <ModalFrame labelledBy="draft-dialog-title" describedBy="draft-dialog-description" className="draft-dialog" dataName="draft-dialog" closeButton={false} onClose={close}>
      <h2 id="draft-dialog-title">{title ?? (editing ? "Edit Draft" : "Add Draft to Sessions")}</h2>
      <p id="draft-dialog-description">{description}</p>
      {editor({
        initialLaunch: launch,
        submitLabel: editing ? "Save changes" : "Save to Draft",
        onSubmitLaunch: (l) => run(() => onSave(l)),
        ...(onStart ? { onStartLaunch: (l: QuickLaunch, reveal: boolean) => run(() => onStart(l, reveal)) } : {}),
        onDismiss: close,
      })}
    </ModalFrame>
  );
}
