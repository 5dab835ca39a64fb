// A view's watch on a session's recorded changes: live only while the
// session is idle, emptied the moment a turn starts.

import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";
import { EMPTY_SNAPSHOT, reviewStore, type ReviewSnapshot } from "./reviewStore";
import { type CheckpointFile, recordsNothing } from "../git";

export interface SessionReview {
  files: CheckpointFile[];
  error: string | null;
  setFiles(files: CheckpointFile[]): void;
  load(): Promise<void>;
  filesRef: { readonly current: CheckpointFile[] };
}

const noSubscription = () => () => undefined;
const emptySnapshot = () => EMPTY_SNAPSHOT;

export function useSessionReview(sessionId: string, cwd: string, enabled: boolean, busy: boolean, editedPaths?: readonly string[]): SessionReview {
  const active = !!sessionId && !recordsNothing(cwd);
  const live = active && enabled && !busy;
  const scope = editedPaths ? JSON.stringify(editedPaths) : undefined;
  const subscribe = useCallback(
    (listener: () => void) => reviewStore.subscribe(sessionId, cwd, scope, listener),
    [sessionId, cwd, scope],
  );
  const read = useCallback(() => reviewStore.getSnapshot(sessionId, cwd), [sessionId, cwd]);
  const snapshot: ReviewSnapshot = useSyncExternalStore(live ? subscribe : noSubscription, active && !busy ? read : emptySnapshot);
  useEffect(() => {
    if (active && busy) reviewStore.startTurn(sessionId, cwd);
  }, [active, busy, sessionId, cwd]);
  const filesRef = useRef(snapshot.files);
  filesRef.current = snapshot.files;
  const setFiles = useCallback((files: CheckpointFile[]) => reviewStore.setFiles(sessionId, cwd, files), [sessionId, cwd]);
  const load = useCallback(() => reviewStore.refresh(sessionId, cwd), [sessionId, cwd]);
  return { files: snapshot.files, error: snapshot.error, setFiles, load, filesRef };
}

export interface ReviewTotals {
  files: number;
  additions: number;
  deletions: number;
}

/** The count and line sums of the session's recorded changes; the last ones stay while it is busy. */
export function useSessionReviewTotals(sessionId: string, cwd: string, options: { enabled?: boolean; busy?: boolean; editedPaths?: readonly string[] } = {}): ReviewTotals | null {
  const { enabled = true, busy = false, editedPaths } = options;
  const { files } = useSessionReview(sessionId, cwd, enabled, busy, editedPaths);
  const last = useRef<{ key: string; totals: ReviewTotals | null }>({ key: "", totals: null });
  const key = JSON.stringify([sessionId, cwd]);
  if (last.current.key !== key) last.current = { key, totals: null };
  if (!busy) last.current.totals = totalsOf(files, last.current.totals);
  return last.current.totals;
}

export function totalsOf(files: readonly CheckpointFile[], previous: ReviewTotals | null = null): ReviewTotals | null {
  if (!files.length) return null;
  const next = {
    files: files.length,
    additions: files.reduce((n, f) => n + (f.additions || 0), 0),
    deletions: files.reduce((n, f) => n + (f.deletions || 0), 0),
  };
  return previous && previous.files === next.files && previous.additions === next.additions && previous.deletions === next.deletions ? previous : next;
}
