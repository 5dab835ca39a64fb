// The chat of a session pane: its transcript, read-only until the composer
// and turn driver hand in their callbacks.

import { memo, useCallback, useRef, useState } from "react";
import type { SessionPaneViewProps } from "../workspace";
import { ArrowDownCircle } from "../lib/icons";
import { TranscriptView } from "./TranscriptView";

export const ChatPane = memo(function ChatPane({ session }: SessionPaneViewProps) {
  const [showJump, setShowJump] = useState(false);
  const jump = useRef<(() => void) | null>(null);
  const onJumpReady = useCallback((fn: () => void) => (jump.current = fn), []);
  return (
    <div className="chat-pane relative flex h-full min-h-0 w-full flex-col" data-chat-pane={session.id}>
      <TranscriptView
        blocks={session.blocks}
        busy={!!session.busy}
        externalTurnId={typeof session.externalTurnId === "string" ? session.externalTurnId : undefined}
        cwd={session.cwd}
        harness={session.harness}
        model={session.model}
        sessionId={session.id}
        onJumpToBottomChange={setShowJump}
        onJumpToBottomReady={onJumpReady}
      />
      {showJump && (
        <button
          type="button"
          aria-label="Jump to latest"
          className="absolute bottom-4 left-1/2 -translate-x-1/2 rounded-full bg-black/40 p-1.5 opacity-80 hover:opacity-100"
          onClick={() => jump.current?.()}
          data-jump-to-bottom
        >
          <ArrowDownCircle size={16} />
        </button>
      )}
    </div>
  );
});
