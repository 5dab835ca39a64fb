// Notes as a full-window view of the workspace: whether it is shown and which
// note it opens with, its registration with the view openers (the View menu,
// the native "open_notes", the new-tab menu and the views list), the lazily
// loaded view drawn while shown, and its slim form for narrow tool areas.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { createShownFlag } from "../lib/shownFlag";
import { registerAppView } from "../workspace";
import type { NotesViewProps } from "./views/NotesView";

const LazyNotesView = registerLazyView<NotesViewProps>("notes", () => import("./views/NotesView").then((m) => m.NotesView));

const flag = createShownFlag();
let requested: string | null = null;

export const openNotes = () => flag.set(true);
export const closeNotes = () => flag.set(false);
export const notesOpen = flag.get;

/** Opens Notes with a note selected. */
export function openNote(id: string): void {
  requested = id;
  flag.set(true);
  for (const l of [...noteListeners]) l();
}
const noteListeners = new Set<() => void>();
const subscribeNote = (l: () => void) => {
  noteListeners.add(l);
  return () => void noteListeners.delete(l);
};

registerAppView("notes", { open: openNotes, close: closeNotes, shown: notesOpen, subscribe: flag.subscribe });

type SurfaceProps = Omit<NotesViewProps, "onClose" | "openNoteId"> & { onClose?: () => void; kept?: boolean };

/** Notes over the workspace while shown (kept mounted, hidden and inert, while it has a tab in the inset layout). */
export function NotesSurface({ onClose = closeNotes, kept = false, ...props }: SurfaceProps) {
  const shown = useSyncExternalStore(flag.subscribe, flag.get);
  const noteId = useSyncExternalStore(subscribeNote, () => requested);
  useEffect(() => {
    if (shown && !LazyNotesView.loaded()) void LazyNotesView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  return (
    <div className="workspace-surface" data-surface="notes" hidden={!shown} aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazyNotesView {...props} openNoteId={noteId} onClose={onClose} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}

/** The slim form, for a narrow tool area (Zen's "Notes"). */
export function NotesTool(props: Omit<NotesViewProps, "slim">) {
  return (
    <ViewErrorBoundary>
      <Suspense fallback={null}>
        <LazyNotesView {...props} slim tabbed />
      </Suspense>
    </ViewErrorBoundary>
  );
}
