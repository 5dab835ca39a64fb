// Small hooks of the root around the sidebar: its open preference and the
// runs that just finished.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ensureScratchChat } from "../../files";
import { listScratchSessions, listSidechatSessions } from "../../sessionStore";
import type { ChatLists, SidebarSession } from "../../sidebar";
import { newSession } from "../../workspace";
import type { WindowActions } from "../windowActions";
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

/**
 * The chats of the sidebar's chat mode: the scratch chats and the side chats,
 * read at start and on each switch to chat mode (a failed read keeps what was
 * read before and shows its error, with no retry), and "New chat", which
 * makes a scratch chat and opens it.
 */
export function useChatLists(root: WindowActions, chatMode: boolean): ChatLists {
  const [lists, setLists] = useState<{ chats: SidebarSession[]; sidechats: SidebarSession[] }>({ chats: [], sidechats: [] });
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [reads, setReads] = useState(0);
  useEffect(() => {
    if (!chatMode && reads > 0) return;
    let alive = true;
    const settle = <T,>(p: Promise<T>) => p.then((value) => ({ ok: true as const, value }), (e: unknown) => ({ ok: false as const, error: e instanceof Error ? e.message : String(e) }));
    void Promise.all([settle(listScratchSessions()), settle(listSidechatSessions())]).then(([chats, sidechats]) => {
      if (!alive) return;
      setLists((l) => ({ chats: chats.ok ? (chats.value as SidebarSession[]) : l.chats, sidechats: sidechats.ok ? (sidechats.value as SidebarSession[]) : l.sidechats }));
      const failed = !chats.ok ? chats.error : !sidechats.ok ? sidechats.error : null;
      setError(failed ? `Couldn't load chats: ${failed}` : null);
    });
    setReads((n) => n + 1);
    return () => {
      alive = false;
    };
    // Read at start and on each switch into chat mode.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [chatMode]);
  const onNewChat = useCallback(() => {
    if (creating) return;
    setCreating(true);
    setError(null);
    void (async () => {
      try {
        const created = newSession({ cwd: "~" });
        const folder = String(await ensureScratchChat(created.id));
        root.sessions.addSessionTab({ ...created, cwd: folder || "~" }, true);
      } catch (e) {
        setError(`Couldn't start a chat: ${e instanceof Error ? e.message : String(e)}`);
      } finally {
        setCreating(false);
      }
    })();
  }, [creating, root]);
  return { ...lists, creating, error, onNewChat };
}
