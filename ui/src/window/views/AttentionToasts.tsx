// The approval and question toasts of sessions that wait for the user while
// they are not in view (another tab, a split pane without focus, or any
// session while the window lacks the focus). A click focuses the session;
// an approval's buttons decide it through the window's turn driver.

import { useEffect, useMemo, useState } from "react";
import { approvalChoices } from "../../chat";
import { harnessLabel, titleWithoutHarnessPrefix } from "../../harness/types";
import { AgentInputNotices, ApprovalToast, type AgentInputNotice } from "../../toasts";
import { agentInputNoticeState, subscribeProjectPrefs } from "../../notifications";
import { sessionsNeedingUser, windowTurnDriver, type AttentionItem } from "../../turns";
import type { Session } from "../../workspace";
import { useWorkspace, type WorkspaceStore } from "../../workspace";

function useWindowFocused(): boolean {
  const [focused, setFocused] = useState(() => document.hasFocus());
  useEffect(() => {
    const on = () => setFocused(true);
    const off = () => setFocused(false);
    window.addEventListener("focus", on);
    window.addEventListener("blur", off);
    return () => {
      window.removeEventListener("focus", on);
      window.removeEventListener("blur", off);
    };
  }, []);
  return focused;
}

type Item = AttentionItem & { session: Session };

export interface AttentionToastsProps {
  store: WorkspaceStore;
  activeTabId: string;
  /** The host's distance from the window's top, below the title bar. */
  topOffset: number;
  onFocusSession(id: string): void;
}

export function AttentionToasts({ store, activeTabId, topOffset, onFocusSession }: AttentionToastsProps) {
  const sessions = useWorkspace(store, (s) => s.sessions);
  const tabs = useWorkspace(store, (s) => s.tabs);
  const focused = useWindowFocused();
  const [preferencesVersion, bump] = useState(0);
  useEffect(() => subscribeProjectPrefs(() => bump((n) => n + 1)), []);
  const items = useMemo(() => sessionsNeedingUser(sessions, activeTabId, tabs, focused), [sessions, activeTabId, tabs, focused]);
  const byKey = useMemo(() => new Map<string, Item>(items.map((i) => [`${i.sessionId}:${i.requestId}`, i])), [items]);
  const notices = useMemo<AgentInputNotice[]>(
    () => items.map((i) => ({ session: { id: i.session.id, cwd: i.session.cwd, title: i.session.title }, kind: i.kind, requestId: i.requestId, label: i.label })),
    [items],
  );
  return (
    <AgentInputNotices
      notices={notices}
      onFocusSession={onFocusSession}
      notificationState={agentInputNoticeState}
      preferencesVersion={preferencesVersion}
      topOffset={topOffset}
      renderNotice={(n, focus) => {
        const item = byKey.get(`${n.session.id}:${n.requestId}`);
        if (!item) return null;
        const s = item.session;
        const choices = item.kind === "approval" && item.block && !s.worktreeRemoved
          ? approvalChoices(item.block).map((c) => ({
              label: c.label,
              hint: c.tooltip,
              choose: () => windowTurnDriver()?.respondApproval(s.id, item.requestId, c.decision, c.scope),
            }))
          : [];
        return (
          <ApprovalToast
            harness={s.harness}
            agentName={harnessLabel(s.harness)}
            sessionTitle={titleWithoutHarnessPrefix(s.title, s.harness)}
            kind={item.kind}
            label={item.label}
            choices={choices}
            onFocus={focus}
          />
        );
      }}
    />
  );
}
