// The message queue card on top of the composer box: the queue's state line
// with Resume or Retry, and per message Steer (or Send now), Edit and Remove.

import { useEffect, useState } from "react";
import { CornerDownRight, Pencil, Play, X, Check } from "../lib/icons";
import type { QueuedMessage } from "../transcript/reducer";
import { isCompletionReport, queueHeader, queuedLabel } from "./queuePanel";

export interface QueuePanelProps {
  messages: readonly QueuedMessage[];
  status?: string;
  holdReason?: string;
  sendingId?: string;
  editingId?: string;
  variant?: "queue" | "messages";
  steerLabel: "steer" | "send-now";
  onSteer(id: string): void;
  onResume(): void;
  onRemove(id: string): void;
  onEdit(id: string, text: string): void;
  onEditingChange(id: string | null): void;
}

export function QueuePanel(p: QueuePanelProps) {
  const [draft, setDraft] = useState("");
  const editing = p.editingId && p.messages.some((m) => m.id === p.editingId) ? p.editingId : null;
  const steering = p.status === "steering";
  // Leaving while editing ends the edit.
  useEffect(() => () => void (editing && p.onEditingChange(null)), [editing]); // eslint-disable-line react-hooks/exhaustive-deps
  if (!p.messages.length) return null;
  const header = queueHeader(p.status, p.holdReason, p.messages, p.variant, p.sendingId);
  const save = (m: QueuedMessage) => {
    if (!draft.trim() && !m.attachments?.length) return;
    p.onEdit(m.id, draft);
  };
  return (
    <div className="composer-queue" data-message-queue data-queue-status={p.status ?? ""}>
      <div className="composer-queue-card" data-message-queue-card>
        {header && (
          <div className="composer-queue-hold" data-queue-hold={p.status}>
            <span>{header.text}</span>
            {header.action && (
              <button type="button" className="composer-chip-button" aria-label={header.action.title} title={header.action.title} onClick={p.onResume}>
                <Play size={11} /> {header.action.label}
              </button>
            )}
          </div>
        )}
        {p.messages.map((m) => {
          const label = queuedLabel(m);
          const report = isCompletionReport(m);
          const locked = steering || p.sendingId === m.id;
          if (editing === m.id) {
            return (
              <div key={m.id} className="composer-queue-row" data-queued-message={m.id} data-editing>
                <input
                  autoFocus
                  className="composer-queue-edit"
                  aria-label="Edit queued message"
                  value={draft}
                  onChange={(e) => setDraft(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === "Enter" && !e.shiftKey) save(m);
                    else if (e.key === "Escape") p.onEditingChange(null);
                    else return;
                    e.preventDefault();
                    e.stopPropagation();
                  }}
                />
                <button type="button" className="composer-icon-button" aria-label="Save queued message" title="Save" disabled={!draft.trim() && !m.attachments?.length} onClick={() => save(m)}>
                  <Check size={11} />
                </button>
                <button type="button" className="composer-icon-button" aria-label="Cancel queued message edit" title="Cancel" onClick={() => p.onEditingChange(null)}>
                  <X size={11} />
                </button>
              </div>
            );
          }
          const sendNow = p.steerLabel === "send-now";
          return (
            <div key={m.id} className="composer-queue-row" data-queued-message={m.id}>
              <CornerDownRight size={12} className="composer-queue-icon" />
              <span className="composer-queue-body">
                <span className="composer-queue-text">{label}</span>
                {m.error && <span className="composer-queue-error">{m.error}</span>}
              </span>
              {!report && (
                <button
                  type="button"
                  className="composer-chip-button"
                  data-queue-steer
                  disabled={locked}
                  title={sendNow ? "Stops Claude's current turn, then sends this message" : "Steer"}
                  aria-label={sendNow ? `Send now, stopping the current turn: ${label}` : `Steer with queued message: ${label}`}
                  onClick={() => {
                    if (editing) p.onEditingChange(null);
                    p.onSteer(m.id);
                  }}
                >
                  {sendNow ? "Send now" : "Steer"}
                </button>
              )}
              {!report && (
                <button
                  type="button"
                  className="composer-icon-button"
                  aria-label="Edit queued message"
                  title="Edit"
                  disabled={locked}
                  onClick={() => {
                    setDraft(m.text);
                    p.onEditingChange(m.id);
                  }}
                >
                  <Pencil size={11} />
                </button>
              )}
              <button type="button" className="composer-icon-button" aria-label="Remove queued message" title="Remove" disabled={locked} onClick={() => p.onRemove(m.id)}>
                <X size={11} />
              </button>
            </div>
          );
        })}
      </div>
    </div>
  );
}
