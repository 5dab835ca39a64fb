// The review card as the chat shows it under a session's latest turn: the
// session's folder, the cases that hide it, the undo lock and the diff tab.

import { useCallback, useMemo, useSyncExternalStore } from "react";
import {
  currentRootActions,
  currentSessionHost,
  type Session,
  reviewCardHidden,
  undoLockedFor,
  workingFolder,
} from "../../workspace";
import { latestTurnEditedPaths } from "../editTools";
import { SessionReviewCard, type ReviewTarget } from "./SessionReviewCard";

const noHost = () => () => undefined;

/** Whether another busy session works in the session's folder, kept current with the session list. */
function useUndoLocked(session: Session): boolean {
  const host = currentSessionHost();
  const subscribe = useMemo(() => (host ? (l: () => void) => host.subscribe(l) : noHost), [host]);
  return useSyncExternalStore(subscribe, () => undoLockedFor(session, host?.sessions() ?? []));
}

/** Opens the session's changes tab, at `path` when one is given. */
export function openSessionChanges(path: string | undefined, { sessionId, cwd }: ReviewTarget): void {
  currentRootActions()?.projects.openDiff(path ?? cwd, { cwd, sessionId }, "unstaged", true, true);
}

/** Opens the session's changes with the commit field of its first repository focused. */
export function commitSessionChanges(target: ReviewTarget): void {
  openSessionChanges(undefined, target);
  const started = Date.now();
  const focus = () => {
    const field = document.querySelector<HTMLTextAreaElement>(`[data-session-commit="${CSS.escape(target.sessionId)}"] textarea`);
    if (field) field.focus();
    else if (Date.now() - started < COMMIT_FIELD_WAIT_MS) requestAnimationFrame(focus);
  };
  requestAnimationFrame(focus);
}

const COMMIT_FIELD_WAIT_MS = 3000;

export function SessionReviewAccessory({ session, onCommit }: { session: Session; onCommit?: (target: ReviewTarget) => void }) {
  const busy = !!session.busy;
  const hidden = reviewCardHidden(session);
  const editedPaths = useMemo(() => (busy ? undefined : latestTurnEditedPaths(session.blocks)), [busy, session.blocks]);
  const undoLocked = useUndoLocked(session);
  const open = useCallback(openSessionChanges, []);
  return (
    <SessionReviewCard
      sessionId={session.id}
      cwd={workingFolder(session)}
      enabled={!hidden}
      busy={busy}
      undoLocked={undoLocked}
      editedPaths={editedPaths}
      onOpenDiff={open}
      onCommit={onCommit ?? commitSessionChanges}
    />
  );
}
