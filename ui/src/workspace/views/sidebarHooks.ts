// Small hooks of the root around the sidebar: its open preference and the
// runs that just finished.

import { useEffect, useMemo, useRef, useState } from "react";
import { prefs } from "../../lib/preferences";
import type { FinishedRun } from "../../sidebar";
import type { Session } from "../sessions";

export function useSidebarOpen(): boolean {
  const [open, setOpen] = useState(() => prefs.sessionSidebarOpen.load());
  useEffect(() => prefs.sessionSidebarOpen.subscribe(setOpen), []);
  return open;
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
