// The toolbar over text selected in one answer: copy it, quote it into the
// composer, keep it as a task, bookmark, note or saved prompt, or send it to
// the phone. Pressing a button keeps the focus and the selection.

import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { Bookmark, Copy, MessageSquarePlus, SmartPhone, StickyNote, Check, Sparkles, ListBullet } from "../lib/icons";
import { Popover } from "../lib/popover";
import { currentToast, dismissToast, sendTextToPhone, setToastHovered, subscribeToast } from "./phoneShare";
import type { TextSelection } from "./selection";
import { requestSavePrompt } from "../prompts";


type Action = (selection: TextSelection) => Promise<unknown> | unknown;

export interface SelectionToolbarProps {
  selection: TextSelection;
  onAddToChat?: (text: string) => void;
  onAddToNotes?: (text: string) => Promise<unknown> | unknown;
  onAddToTask?: (text: string, responseId: string) => Promise<unknown> | unknown;
  onBookmark?: (text: string, responseId: string) => Promise<unknown> | unknown;
  /** `clear` also removes the text selection. */
  onDismiss(clear: boolean): void;
}

async function copyText(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error("The clipboard is not available.");
  await navigator.clipboard.writeText(text);
}

export function SelectionToolbar({ selection, onAddToChat, onAddToNotes, onAddToTask, onBookmark, onDismiss }: SelectionToolbarProps) {
  const [running, setRunning] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Any scroll or resize moves the text away from the toolbar.
  useEffect(() => {
    const off = () => onDismiss(false);
    window.addEventListener("scroll", off, true);
    window.addEventListener("resize", off);
    return () => {
      window.removeEventListener("scroll", off, true);
      window.removeEventListener("resize", off);
    };
  }, [onDismiss]);
  const buttons: { id: string; label: string; icon: ReactNode; run: Action }[] = [
    { id: "copy", label: "Copy", icon: <Copy size={13} />, run: (s) => copyText(s.text) },
  ];
  if (onAddToChat) buttons.push({ id: "chat", label: "Add to chat", icon: <MessageSquarePlus size={13} />, run: (s) => onAddToChat(s.text) });
  if (onAddToTask) buttons.push({ id: "task", label: "Add Task", icon: <ListBullet size={13} />, run: (s) => onAddToTask(s.text, s.responseId) });
  if (onBookmark) buttons.push({ id: "bookmark", label: "Bookmark", icon: <Bookmark size={13} />, run: (s) => onBookmark(s.text, s.responseId) });
  if (onAddToNotes) buttons.push({ id: "notes", label: "Add to notes", icon: <StickyNote size={13} />, run: (s) => onAddToNotes(s.text) });
  buttons.push({ id: "prompts", label: "Add to Prompts", icon: <Sparkles size={13} />, run: (s) => requestSavePrompt(s.text) });
  buttons.push({
    id: "phone",
    label: "Send to phone",
    icon: <SmartPhone size={13} />,
    run: async (s) => {
      if (!(await sendTextToPhone(s.text))) throw new Error(currentToast()?.message ?? "Couldn't send it");
    },
  });
  const press = async (id: string, run: Action) => {
    setRunning(id);
    setError(null);
    try {
      await run(selection);
      setRunning(null);
      onDismiss(true);
    } catch (e) {
      setRunning(null);
      setError(`Could not complete action. ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  const { rect } = selection;
  return (
    <Popover
      anchor={rect}
      side="top"
      align="center"
      gap={6}
      role="toolbar"
      aria-label="Selected text actions"
      className="selection-toolbar"
      data-selection-toolbar={selection.responseId}
      onDismiss={(reason) => onDismiss(reason === "escape")}
    >
      <div className="selection-toolbar-row">
        {buttons.map((b) => (
          <button
            key={b.id}
            type="button"
            className="selection-toolbar-button"
            data-selection-action={b.id}
            disabled={running === b.id}
            title={b.label}
            aria-label={b.label}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => void press(b.id, b.run)}
          >
            {b.icon}
            <span>{b.label}</span>
          </button>
        ))}
      </div>
      {error && (
        <div role="alert" className="selection-toolbar-error">
          {error}
        </div>
      )}
    </Popover>
  );
}

