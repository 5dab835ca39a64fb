// The smaller composer of an orvo's chat: the same drafts and attachment
// sources as the session composer, an "Attach files" button, the emoji
// picker, and "Stop reply" in place of send while the agent answers and the
// field is empty.

import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { AttachmentTray, attachmentTrays, sentAttachments, useAttachToChat, useAttachmentDrop, useAttachmentTray } from "../attachments";
import type { Attachment } from "../harness/types";
import { EmojiPickerPopover } from "../lib/emoji";
import { Paperclip, Send, SmilePlus, Stop } from "../lib/icons";
import { composerDrafts } from "./drafts";

export interface AgentChatComposerProps {
  sessionId: string;
  /** The agent's name, for the placeholder and the field's name. */
  name: string;
  /** Takes the trimmed text and the attachments; false (or a promise of false) keeps them in the composer. */
  onSend: (text: string, attachments: Attachment[]) => boolean | void | Promise<boolean | void>;
  /** Stops the reply under way; without it there is no "Stop reply". */
  onStop?: () => void;
  focused?: boolean;
  disabled?: boolean;
}

export const AgentChatComposer = memo(function AgentChatComposer({ sessionId, name, onSend, onStop, focused = true, disabled = false }: AgentChatComposerProps) {
  const drafts = composerDrafts();
  const [text, setTextState] = useState(() => drafts.text(sessionId));
  const [error, setError] = useState<string | null>(null);
  const [emojiOpen, setEmojiOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const emojiButton = useRef<HTMLButtonElement>(null);
  // Where the caret stood when the field last had it: an emoji goes there.
  const caret = useRef<{ start: number; end: number } | null>(null);
  const tray = useAttachmentTray(sessionId);

  useEffect(() => setTextState(drafts.text(sessionId)), [drafts, sessionId]);

  const setText = useCallback(
    (next: string) => {
      setTextState(next);
      drafts.setText(sessionId, next);
    },
    [drafts, sessionId],
  );

  const insertAt = useCallback(
    (inserted: string, at = caret.current) => {
      const el = field.current;
      const value = el?.value ?? text;
      const start = at?.start ?? value.length;
      const end = at?.end ?? start;
      setText(value.slice(0, start) + inserted + value.slice(end));
      const place = start + inserted.length;
      caret.current = { start: place, end: place };
      requestAnimationFrame(() => {
        field.current?.focus();
        field.current?.setSelectionRange(place, place);
      });
    },
    [setText, text],
  );

  const drop = useAttachmentDrop(sessionId, !disabled, (pasted) => {
    const el = field.current;
    insertAt(pasted, el ? { start: el.selectionStart, end: el.selectionEnd } : null);
  });
  useAttachToChat(sessionId, field, focused && !disabled);

  const reading = tray.pending.length > 0;
  const trimmed = text.trim();
  const canSend = !disabled && !sending && !reading && (trimmed !== "" || tray.items.length > 0);
  const showStop = !!onStop && trimmed === "" && !tray.items.length;

  const send = async () => {
    if (!canSend) return;
    const attachments = sentAttachments(tray.items);
    setSending(true);
    setError(null);
    try {
      const accepted = await onSend(trimmed, attachments);
      if (accepted === false) return;
      setText("");
      attachmentTrays().take(sessionId);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setSending(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== "Enter" || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    void send();
  };

  const rememberCaret = () => {
    const el = field.current;
    if (el) caret.current = { start: el.selectionStart, end: el.selectionEnd };
  };

  return (
    <div className="composer agent-chat-composer" data-agent-chat-composer={sessionId}>
      <div className="composer-box" data-composer-box data-dropping={drop.dragging || undefined} ref={drop.boxRef} {...drop.handlers}>
        <AttachmentTray sessionId={sessionId} />
        {error && (
          <div className="composer-error" role="alert" data-agent-chat-error>
            {error}
          </div>
        )}
        <textarea
          ref={field}
          className="composer-input"
          data-composer-input
          aria-label={`Message ${name}`}
          placeholder={`Message ${name}`}
          rows={1}
          value={text}
          disabled={disabled}
          style={{ maxHeight: 160 }}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
          onPaste={drop.onPaste}
          onSelect={rememberCaret}
          onKeyUp={rememberCaret}
          onClick={rememberCaret}
          onBlur={rememberCaret}
        />
        <div className="composer-toolbar">
          <button type="button" className="composer-icon-button" aria-label="Attach files" title="Attach files" disabled={disabled} onClick={() => void attachmentTrays().pick(sessionId)}>
            <Paperclip size={14} />
          </button>
          <button
            ref={emojiButton}
            type="button"
            className="composer-icon-button"
            aria-label="Add emoji"
            title="Add emoji"
            aria-expanded={emojiOpen}
            disabled={disabled}
            onClick={() => setEmojiOpen((open) => !open)}
          >
            <SmilePlus size={14} />
          </button>
          <span className="composer-spacer" />
          {showStop ? (
            <button type="button" className="composer-stop" data-agent-chat-stop aria-label="Stop reply" title="Stop reply" onClick={onStop}>
              <Stop size={14} />
            </button>
          ) : (
            <button
              type="button"
              className="composer-send"
              data-agent-chat-send
              aria-label="Send"
              title={reading ? "Reading attachments…" : "Send"}
              disabled={!canSend}
              onClick={() => void send()}
            >
              <Send size={14} />
            </button>
          )}
        </div>
      </div>
      {emojiOpen && (
        <EmojiPickerPopover
          anchor={emojiButton}
          onPick={(emoji) => insertAt(emoji)}
          onDismiss={() => {
            setEmojiOpen(false);
            field.current?.focus();
          }}
        />
      )}
    </div>
  );
});
