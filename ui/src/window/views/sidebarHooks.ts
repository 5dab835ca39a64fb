// Small hooks of the root around the sidebar: its open preference and the
// runs that just finished.

import { useEffect, useMemo, useRef, useState } from "react";
import { applyInsetLayout } from "../../lib/appearance";
import { prefs } from "../../lib/preferences";
import type { FinishedRun } from "../../sidebar";
import type { Session } from "../../workspace";

const sidebarOpenListeners = new Set<(open: boolean) => void>();

/** Opens or closes the session sidebar in this window, and stores the choice. */
export function setSessionSidebarOpen(open: boolean): void {
  prefs.sessionSidebarOpen.save(open);
  for (const l of [...sidebarOpenListeners]) l(open);
}

export function useSidebarOpen(): boolean {
  const [open, setOpen] = useState(() => prefs.sessionSidebarOpen.load());
  useEffect(() => {
    sidebarOpenListeners.add(setOpen);
    const stop = prefs.sessionSidebarOpen.subscribe(setOpen);
    return () => {
      sidebarOpenListeners.delete(setOpen);
      stop();
    };
  }, []);
  return open;
}

/** Whether the window uses the inset layout; follows the appearance preference. */
export function useInsetLayout(): boolean {
  const [inset, setInset] = useState(() => prefs.insetLayout.load());
  useEffect(
    () =>
      prefs.insetLayout.subscribe((on) => {
        applyInsetLayout(on);
        setInset(on);
      }),
    [],
  );
  return inset;
}

function lastSentAt(s: Session): number | null {
  for (let i = s.blocks.length - 1; i >= 0; i--) {
    const b = s.blocks[i] as { role: string; sentAt?: number; draft?: boolean };
    if (b.role === "user" && !b.draft) return typeof b.sentAt === "number" ? b.sentAt : null;
  }
  return null;
}

/** The unseen finished sessions with when their run started and when it was seen to end. */
export function useFinishedRuns(sessions: readonly Session[], unseen: ReadonlySet<string>): ReadonlyMap<string, FinishedRun> {
  const at = useRef(new Map<string, FinishedRun>());
  return useMemo(() => {
    const next = new Map<string, FinishedRun>();
    for (const id of unseen) {
      const s = sessions.find((x) => x.id === id);
      if (!s) continue;
      next.set(id, at.current.get(id) ?? { startedAt: lastSentAt(s), finishedAt: Date.now() });
    }
    at.current = next;
    return next;
  }, [sessions, unseen]);
}
