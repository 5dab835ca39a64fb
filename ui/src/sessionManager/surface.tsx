// The Session Manager as a full-window view of the workspace: whether it is
// shown, its registration with the workspace's view openers (tab "kanban"),
// and the lazily loaded board drawn over the tabs while shown.

import { Suspense, useEffect, useSyncExternalStore } from "react";
import { ViewErrorBoundary } from "../lib/lazyView";
import { registerLazyView } from "../lib/lazyViews";
import { registerAppView } from "../workspace";
import type { SessionBoardViewProps } from "./views/SessionBoardView";

const LazySessionBoardView = registerLazyView<SessionBoardViewProps>("session board", () => import("./views/SessionBoardView").then((m) => m.SessionBoardView));

let open = false;
const listeners = new Set<() => void>();
const setOpen = (value: boolean) => {
  if (open === value) return;
  open = value;
  for (const l of [...listeners]) l();
};
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

export const openSessionManager = () => setOpen(true);
export const closeSessionManager = () => setOpen(false);
export const sessionManagerOpen = () => open;
/** Whether the board is shown now (a kept board behind another inset tab is not). */
export const useSessionManagerShown = () => useSyncExternalStore(subscribe, () => open);

registerAppView("kanban", { open: openSessionManager, close: closeSessionManager, shown: sessionManagerOpen, subscribe });

/** The board over the workspace while shown; `kept` keeps it mounted and hidden while another inset tab shows. */
export function SessionManagerSurface({ kept = false, board }: { kept?: boolean; board: Omit<SessionBoardViewProps, "onClose"> & { onClose?(): void } }) {
  const shown = useSessionManagerShown();
  useEffect(() => {
    if (shown && !LazySessionBoardView.loaded()) void LazySessionBoardView.preload().catch(() => undefined);
  }, [shown]);
  if (!shown && !kept) return null;
  return (
    <div className="workspace-surface" data-surface="kanban" aria-hidden={!shown || undefined} inert={!shown || undefined}>
      <ViewErrorBoundary>
        <Suspense fallback={null}>
          <LazySessionBoardView {...board} onClose={board.onClose ?? closeSessionManager} />
        </Suspense>
      </ViewErrorBoundary>
    </div>
  );
}
