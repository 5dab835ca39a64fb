// One row of the Timeline, Bookmarks or Files changed tab: icon, text (a
// bookmark's quote above it), meta line, and on hover its actions; editing
// opens a two-line field that saves on Enter or when it is left.

import { useEffect, useState, type ReactNode } from "react";

export interface RowAction {
  label: string;
  icon: ReactNode;
  run(): void;
}

export interface EntryRowProps {
  icon: ReactNode;
  text: string;
  quote?: string;
  meta: string;
  /** Absent when the entry's message is not loaded. */
  onJump?: () => void;
  actions: RowAction[];
  /** Present when the row can be edited: saves the new text. */
  onSave?: (text: string) => void;
  editing?: boolean;
  onEditEnd?: () => void;
  placeholder?: string;
  kindAttr?: string;
}

export function EntryRow(p: EntryRowProps) {
  const [draft, setDraft] = useState(p.text);
  useEffect(() => {
    if (p.editing) setDraft(p.text);
  }, [p.editing]);
  const finish = (save: boolean) => {
    if (save && p.onSave && draft.trim() !== p.text.trim()) p.onSave(draft);
    p.onEditEnd?.();
  };
  return (
    <li className="overview-entry" data-overview-entry={p.kindAttr}>
      <span className="overview-entry-icon" aria-hidden="true">
        {p.icon}
      </span>
      <div className="overview-entry-main">
        {p.quote && <blockquote className="overview-entry-quote">{p.quote}</blockquote>}
        {p.editing ? (
          <textarea
            className="overview-entry-edit"
            rows={2}
            autoFocus
            value={draft}
            placeholder={p.placeholder}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => finish(true)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.shiftKey) {
                e.preventDefault();
                finish(true);
              } else if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setDraft(p.text);
                p.onEditEnd?.();
              }
            }}
          />
        ) : p.onJump ? (
          <button type="button" className="overview-entry-text" title="Jump to this message" onClick={p.onJump}>
            {p.text}
          </button>
        ) : (
          p.text && <span className="overview-entry-text">{p.text}</span>
        )}
        <div className="overview-entry-meta">{p.meta}</div>
      </div>
      {!p.editing && (
        <span className="overview-entry-actions">
          {p.actions.map((a) => (
            <button key={a.label} type="button" aria-label={a.label} title={a.label} onClick={a.run}>
              {a.icon}
            </button>
          ))}
        </span>
      )}
    </li>
  );
}
