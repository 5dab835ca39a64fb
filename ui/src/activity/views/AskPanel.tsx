// The Ask mode of the Activity view: a bar with the "Ask chats" picker, "New
// Ask chat" and "Delete this Ask chat", and below it the shown chat's pane,
// which the window hands in. Shown idle without a chat, it opens one.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { ListSearchField } from "../../lib/listSearch";
import { Popover } from "../../lib/popover";
import type { AskEntry } from "../askChats";

export type AskStatus = "idle" | "opening" | "error";

export interface AskPanelProps {
  status: AskStatus;
  chatId: string | null;
  entries: AskEntry[];
  /** The pane of the shown chat, drawn by the window. */
  chat: ReactNode;
  onOpen(id: string | null, fresh?: boolean): void;
  onDelete(id: string): void;
}

function AskPicker({ entries, disabled, onPick }: { entries: AskEntry[]; disabled: boolean; onPick(id: string): void }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const anchor = useRef<HTMLButtonElement>(null);
  const shown = entries.filter((e) => e.label.toLowerCase().includes(query.trim().toLowerCase()));
  const pick = (id: string | undefined) => {
    if (!id) return;
    setOpen(false);
    onPick(id);
  };
  return (
    <>
      <button ref={anchor} type="button" className="activity-button" aria-label="Ask chats" aria-expanded={open} disabled={disabled} onClick={() => setOpen((v) => !v)}>
        Ask chats
      </button>
      {open && (
        <Popover anchor={anchor} width={280} onDismiss={() => setOpen(false)} className="activity-popover" aria-label="Ask chats">
          <ListSearchField label="Search Ask chats…" query={query} count={shown.length} setQuery={setQuery} setIndex={setIndex} onEnter={() => pick(shown[index]?.id)} />
          {shown.length === 0 ? (
            <p className="activity-dim">No Ask chats yet</p>
          ) : (
            <ul className="activity-ask-list" role="listbox" aria-label="Ask chats">
              {shown.map((e, i) => (
                <li key={e.id} role="option" aria-selected={i === index} data-ask-entry={e.id} onClick={() => pick(e.id)} onMouseEnter={() => setIndex(i)}>
                  {e.label}
                </li>
              ))}
            </ul>
          )}
        </Popover>
      )}
    </>
  );
}

export function AskPanel({ status, chatId, entries, chat, onOpen, onDelete }: AskPanelProps) {
  useEffect(() => {
    if (!chatId && status === "idle") onOpen(null);
  }, [chatId, status, onOpen]);
  const opening = status === "opening";
  return (
    <div className="activity-ask" data-activity-ask>
      <div className="activity-ask-bar">
        <AskPicker entries={entries} disabled={opening || entries.length === 0} onPick={(id) => onOpen(id)} />
        <button type="button" className="activity-button" aria-label="New Ask chat" title="New chat" onClick={() => onOpen(null, true)}>
          New Ask chat
        </button>
        <button type="button" className="activity-button" aria-label="Delete this Ask chat" title="Delete chat" disabled={opening || !chatId} onClick={() => chatId && onDelete(chatId)}>
          Delete
        </button>
      </div>
      <div className="activity-ask-chat">
        {chatId && chat ? (
          chat
        ) : status === "error" ? (
          <div className="activity-placeholder">
            <p>Couldn't start an Ask chat.</p>
            <button type="button" className="activity-button" onClick={() => onOpen(null)}>Retry</button>
          </div>
        ) : (
          <p className="activity-placeholder activity-dim">Starting an Ask chat…</p>
        )}
      </div>
    </div>
  );
}
