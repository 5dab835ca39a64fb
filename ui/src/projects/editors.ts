// The code editors a project can be opened in: the installed ones, asked
// once per menu that shows them, and opening a project folder in one.

import { useEffect, useState } from "react";
import { listExternalEditors, openInExternalEditor, type ExternalEditor } from "../files";

export type EditorChoices = { loading: true; editors: [] } | { loading: false; editors: ExternalEditor[] };

const errorText = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : String(error));

/** The installed editors, asked once when the calling view mounts; a failure reads as none. */
export function useExternalEditors(): EditorChoices {
  const [choices, setChoices] = useState<EditorChoices>({ loading: true, editors: [] });
  useEffect(() => {
    let live = true;
    listExternalEditors().then(
      (editors) => live && setChoices({ loading: false, editors: Array.isArray(editors) ? editors.filter((e) => e && typeof e.id === "string" && typeof e.name === "string") : [] }),
      () => live && setChoices({ loading: false, editors: [] }),
    );
    return () => {
      live = false;
    };
  }, []);
  return choices;
}

/** Opens the folder in the listed editor; the failure's text, or null when it started. */
export async function openProjectInEditor(editors: readonly ExternalEditor[], editorId: string, path: string): Promise<string | null> {
  if (!editors.some((e) => e.id === editorId)) return "Unknown external editor.";
  try {
    await openInExternalEditor(editorId, path);
    return null;
  } catch (error) {
    return errorText(error);
  }
}
