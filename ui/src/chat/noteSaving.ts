// Notes saved from a chat's text: an answer's footer and selected text both
// keep it as a note filed under the chat, while notes are turned on.
import { useCallback, useRef } from "react";
import { prefs } from "../lib/preferences";
import { saveChatNote } from "./chatActions";
import { usePreference } from "./markdown/flags";

type NoteSource = Parameters<typeof saveChatNote>[0];

export interface ChatNoteSaving {
  onSaveNote?: (text: string) => Promise<void>;
  onSaveSelectionNote?: (text: string) => Promise<unknown>;
}

/** The transcript's note actions for the chat, none while notes are off. */
export function useChatNoteSaving(session: NoteSource): ChatNoteSaving {
  const now = useRef(session);
  now.current = session;
  const notesOn = usePreference(prefs.notesEnabled);
  const onSaveNote = useCallback(async (text: string) => void (await saveChatNote(now.current, text)), []);
  const onSaveSelectionNote = useCallback((text: string) => saveChatNote(now.current, text), []);
  return notesOn ? { onSaveNote, onSaveSelectionNote } : {};
}
