// The saved prompts of a view: loaded while enabled, again on every change
// the store announces (from any window) and on `reload`. A new hook starts
// from the last list any view of the window loaded.

import { useCallback, useEffect, useRef, useState } from "react";
import { cachedPrompts, listPrompts, onPromptsChanged, type SavedPrompt } from "./savedPrompts";

export interface SavedPromptsState {
  prompts: SavedPrompt[] | null;
  error: string | null;
  reload(): Promise<void>;
}

export function useSavedPrompts(enabled = true): SavedPromptsState {
  const [prompts, setPrompts] = useState<SavedPrompt[] | null>(() => cachedPrompts());
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  const reload = useCallback(async () => {
    try {
      const list = await listPrompts();
      if (!live.current) return;
      setPrompts(list);
      setError(null);
    } catch (e) {
      if (live.current) setError(e instanceof Error ? e.message : String(e));
    }
  }, []);
  useEffect(() => {
    live.current = true;
    if (!enabled) return;
    void reload();
    const off = onPromptsChanged(() => void reload());
    return () => {
      live.current = false;
      off();
    };
  }, [enabled, reload]);
  return { prompts, error, reload };
}
