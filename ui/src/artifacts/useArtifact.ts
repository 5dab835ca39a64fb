// One artifact, loaded and kept fresh: read again after every save in this
// window and whenever the window gains focus.

import { useCallback, useEffect, useRef, useState } from "react";
import { ARTIFACTS_CHANGED_EVENT, getArtifact, type ArtifactRecord } from "./client";

export const LOAD_FAILED = "Could not load this document.";

export interface ArtifactState {
  artifact: ArtifactRecord | null;
  loaded: boolean;
  error: string | null;
  setError(error: string | null): void;
}

export function useArtifact(id: string): ArtifactState {
  const [state, setState] = useState<{ id: string; artifact: ArtifactRecord | null; loaded: boolean; error: string | null }>({ id, artifact: null, loaded: false, error: null });
  const seq = useRef(0);
  const live = useRef(true);
  const load = useCallback(() => {
    const n = ++seq.current;
    getArtifact(id).then(
      (artifact) => {
        if (live.current && n === seq.current) setState({ id, artifact, loaded: true, error: null });
      },
      () => {
        if (live.current && n === seq.current) setState((s) => ({ ...s, id, loaded: true, error: LOAD_FAILED }));
      },
    );
  }, [id]);
  useEffect(() => {
    live.current = true;
    setState({ id, artifact: null, loaded: false, error: null });
    load();
    window.addEventListener(ARTIFACTS_CHANGED_EVENT, load);
    window.addEventListener("focus", load);
    return () => {
      live.current = false;
      window.removeEventListener(ARTIFACTS_CHANGED_EVENT, load);
      window.removeEventListener("focus", load);
    };
  }, [id, load]);
  const setError = useCallback((error: string | null) => setState((s) => ({ ...s, error })), []);
  // Until the reset for a new id has rendered, nothing of the previous one shows.
  if (state.id !== id) return { artifact: null, loaded: false, error: null, setError };
  return { artifact: state.artifact, loaded: state.loaded, error: state.error, setError };
}
