// The Inbox in the window: the surface with the feature wiring's Ask chats,
// each drawn into the Ask panel's body while the panel shows it, and the
// window's chats linked to a work item as the items' related threads.

import { useCallback, useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { InboxSurface, openInboxChat } from "../../inbox";
import { useWorkspace, type InboxItem as HandedItem } from "../../workspace";
import type { WindowActions } from "../windowActions";
import { EmbeddedChat } from "./embeddedChat";

type SurfaceProps = Parameters<typeof InboxSurface>[0];

export function WindowInbox({ root, ...props }: { root: WindowActions } & Omit<SurfaceProps, "onAsk" | "onAskRestart" | "onAskMount" | "sessions" | "onOpenSession">) {
  const features = root.features!;
  const [mount, setMount] = useState<{ sessionId: string; host: HTMLElement } | null>(null);
  const session = useWorkspace(root.store, (s) => (mount ? s.sessions.find((x) => x.id === mount.sessionId) : undefined));
  const onAsk = useCallback((item: HandedItem) => features.inboxAskSession(item), [features]);
  const onAskRestart = useCallback((item: HandedItem) => features.restartInboxAsk(item), [features]);
  const all = useWorkspace(root.store, (s) => s.sessions);
  // Ask discussions are about an item, not work on it: they are no related thread.
  const sessions = useMemo(() => all.filter((s) => s.linkedWorkItem && !s.inboxAsk), [all]);
  return (
    <>
      <InboxSurface {...props} onAsk={onAsk} onAskRestart={onAskRestart} onAskMount={setMount} sessions={sessions} onOpenSession={openInboxChat} />
      {mount && session && createPortal(<EmbeddedChat session={session} focused />, mount.host)}
    </>
  );
}
