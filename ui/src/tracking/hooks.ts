// The tracking rules as hooks of the workspace root.

import { useEffect, useMemo, useRef, useState } from "react";
import { busyIds, createAttentionNotifier, createReplyCounter, createUnseenTracker, type AttentionTrigger, type TrackedSession } from "./tracking";

/** The chats whose turn ended while they were out of view; `shown`: chats seen outside the tabs. */
export function useUnseenCompletions(sessions: readonly TrackedSession[], focused: string | null, shown?: ReadonlySet<string>): ReadonlySet<string> {
  const tracker = useRef(createUnseenTracker());
  return useMemo(() => tracker.current.update(sessions, focused, shown), [sessions, focused, shown]);
}

export function useReplyCounts(tracked: ReadonlySet<string>, sessions: readonly TrackedSession[], focused: string | null) {
  const counter = useRef(createReplyCounter());
  const [, bump] = useState(0);
  const busy = useMemo(() => busyIds(sessions), [sessions]);
  const counts = useMemo(() => counter.current.update(tracked, busy, focused), [tracked, busy, focused]);
  return {
    counts,
    noteReply(id: string) {
      counter.current.noteReply(id, tracked, focused);
      bump((n) => n + 1);
    },
  };
}

/** Calls the trigger for new pending approvals and questions; the trigger decides what to show. */
export function useAttentionNotifier(sessions: readonly TrackedSession[], focused: string | null, trigger: AttentionTrigger | null): void {
  const latest = useRef(trigger);
  latest.current = trigger;
  const notifier = useRef(createAttentionNotifier((s, e, f) => latest.current?.(s, e, f)));
  useEffect(() => notifier.current.pass(sessions, focused), [sessions, focused]);
}
