// The Inbox in the window: the surface with the feature wiring's Ask chats,
// each drawn into the Ask panel's body while the panel shows it.

import { useCallback, useState } from "react";
import { createPortal } from "react-dom";
import { InboxSurface } from "../../inbox";
import { useWorkspace, type InboxItem as HandedItem } from "../../workspace";
import type { WindowActions } from "../windowActions";
import { EmbeddedChat } from "./embeddedChat";

type SurfaceProps = Parameters<typeof InboxSurface>[0];

export function WindowInbox({ root, ...props }: { root: WindowActions } & Omit<SurfaceProps, "onAsk" | "onAskRestart" | "onAskMount">) {
  const features = root.features!;
  const [mount, setMount] = useState<{ sessionId: string; host: HTMLElement } | null>(null);
  const session = useWorkspace(root.store, (s) => (mount ? s.sessions.find((x) => x.id === mount.sessionId) : undefined));
  const onAsk = useCallback((item: HandedItem) => features.inboxAskSession(item), [features]);
  const onAskRestart = useCallback((item: HandedItem) => features.restartInboxAsk(item), [features]);
  return (
    <>
      <InboxSurface {...props} onAsk={onAsk} onAskRestart={onAskRestart} onAskMount={setMount} />
      {mount && session && createPortal(<EmbeddedChat session={session} focused />, mount.host)}
    </>
  );
}
