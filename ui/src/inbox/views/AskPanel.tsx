// The "Ask" side panel of the Inbox: the item's discussion chat, opened or
// reused by the host and drawn by it into the panel's body; a restart swaps in
// a fresh chat, and closing or another item hands the body back.

import { useEffect, useRef, useState } from "react";
import { X } from "../../lib/icons";
import type { InboxItem } from "../aggregate";
import { inboxDiscussionKey } from "../discussion";
import { inboxItemIdentifier } from "../text";
import { PaneResizeHandle, usePaneWidth } from "./PaneResizeHandle";

export interface AskMount {
  sessionId: string;
  host: HTMLElement;
}

export interface AskPanelProps {
  item: InboxItem;
  onAsk(item: InboxItem): Promise<string>;
  onAskRestart?: (item: InboxItem) => Promise<string>;
  onAskMount?: (mount: AskMount | null) => void;
  onClose(): void;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function AskPanel({ item, onAsk, onAskRestart, onAskMount, onClose }: AskPanelProps) {
  const body = useRef<HTMLDivElement>(null);
  const [waiting, setWaiting] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const key = inboxDiscussionKey(item);
  const latest = useRef({ item, onAsk, onAskMount });
  latest.current = { item, onAsk, onAskMount };
  const request = useRef(0);

  const mount = (open: Promise<string>) => {
    const mine = ++request.current;
    setWaiting(true);
    setError(null);
    open.then(
      (sessionId) => {
        if (mine !== request.current || !body.current) return;
        setWaiting(false);
        latest.current.onAskMount?.({ sessionId, host: body.current });
      },
      (e) => {
        if (mine !== request.current) return;
        setWaiting(false);
        setError(messageOf(e));
      },
    );
  };

  useEffect(() => {
    mount(latest.current.onAsk(latest.current.item));
    return () => {
      request.current++;
      latest.current.onAskMount?.(null);
    };
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps

  const identifier = inboxItemIdentifier(item);
  const width = usePaneWidth("ask");
  return (
    <aside className="inbox-ask-panel" aria-label={`Ask about ${identifier}`} style={{ ["--inbox-ask-width" as string]: `${width.width}px` }}>
      <PaneResizeHandle pane="ask" label="Resize discussion" width={width.width} grow={-1} paint={width.paint} className="inbox-resize-handle-start" />
      <header className="inbox-ask-head">
        <h2>Ask · {identifier}</h2>
        {onAskRestart && (
          <button type="button" disabled={waiting} onClick={() => mount(onAskRestart(item))}>
            Restart conversation
          </button>
        )}
        <button type="button" aria-label="Close panel" title="Close panel" onClick={onClose}>
          <X size={12} />
        </button>
      </header>
      {error && (
        <p className="inbox-detail-error" role="alert">
          {error}
        </p>
      )}
      {waiting && !error && <p className="inbox-muted" role="status">Opening the discussion…</p>}
      <div className="inbox-ask-body" ref={body} />
    </aside>
  );
}
