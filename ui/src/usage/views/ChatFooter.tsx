// The row under a chat's composer: the usage meters of the providers and the
// context ring of the chat.

import { memo, useMemo, useSyncExternalStore, type ComponentType } from "react";
import { sumTurnUsage, type TurnUsage } from "../../transcript/usage";
import { ContextMeter } from "./ContextMeter";
import { UsageFooter, type FooterSession } from "./UsageFooter";
import { isRemotePath } from "../../lib/paths";
import "../usage.css";

export interface ChatFooterSession extends FooterSession {
  blocks: { id: string; role: string; draft?: boolean; turnUsage?: TurnUsage }[];
  busy?: boolean;
  context?: { used: number; window?: number; stale?: boolean; measuredAtUserBlockId?: string };
  liveTurnUsage?: TurnUsage;
}

// What other features show first in the row (the process monitor, the
// idle-hibernate toggle), in the order they were registered.
let footerStart: readonly ComponentType[] = [];
const footerListeners = new Set<() => void>();

/** Puts a component first in every chat footer; the returned function takes it out. */
export function registerFooterStart(component: ComponentType): () => void {
  footerStart = [...footerStart, component];
  for (const l of [...footerListeners]) l();
  return () => {
    if (!footerStart.includes(component)) return;
    footerStart = footerStart.filter((c) => c !== component);
    for (const l of [...footerListeners]) l();
  };
}

function FooterStart() {
  const start = useSyncExternalStore(
    (l) => {
      footerListeners.add(l);
      return () => footerListeners.delete(l);
    },
    () => footerStart,
  );
  return (
    <>
      {start.map((Start, i) => (
        <Start key={i} />
      ))}
    </>
  );
}

export const ChatFooter = memo(function ChatFooter({ session }: { session: ChatFooterSession }) {
  const chatUsage = useMemo(() => sumTurnUsage(session.blocks.map((b) => b.turnUsage)), [session.blocks]);
  const turnUsage = session.liveTurnUsage ?? [...session.blocks].reverse().find((b) => b.turnUsage)?.turnUsage;
  const empty = !session.blocks.some((b) => b.role === "user" && !b.draft);
  return (
    <div className="chat-footer" data-chat-footer={session.id}>
      <FooterStart />
      {/* This computer's accounts and their usage are no part of a session that runs on another machine. */}
      {!isRemotePath(session.cwd) && <UsageFooter session={session} />}
      <span className="chat-footer-spacer" />
      <ContextMeter
        sessionId={session.id}
        reading={session.context}
        turnUsage={turnUsage}
        chatUsage={chatUsage}
        busy={!!session.busy}
        harness={session.harness}
        model={session.model}
        cwd={session.cwd}
        blocks={session.blocks}
        empty={empty}
      />
    </div>
  );
});
