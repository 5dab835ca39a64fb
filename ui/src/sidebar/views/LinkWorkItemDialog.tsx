// "Link GitHub issue or PR": ties a chat to the issue or pull request at a
// GitHub address (shown on the session card), edits or removes the link.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { createPortal } from "react-dom";
import { ModalFrame } from "../../lib/modalFrame";
import { parseWorkItemAddress, type LinkedWorkItem } from "../../workItems";
import "./linkWorkItem.css";

export const INVALID_LINK = "Enter a valid GitHub issue or pull request URL.";

export function LinkWorkItemDialog({
  initial,
  sessionTitle,
  onSave,
  onClose,
}: {
  initial: LinkedWorkItem | null;
  sessionTitle: string;
  onSave(item: LinkedWorkItem | null): void;
  onClose(): void;
}) {
  const [text, setText] = useState(initial?.url ?? "");
  const [error, setError] = useState("");
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const item = parseWorkItemAddress(text);
    if (!item) {
      setError(INVALID_LINK);
      return;
    }
    onSave(item);
    onClose();
  };
  // Drawn over the whole window, outside the sidebar's clipped column.
  return createPortal(
    <ModalFrame
      labelledBy="link-work-item-title"
      describedBy="link-work-item-description"
      className="link-work-item-dialog"
      onClose={onClose}
      dataName="link-work-item"
      closeButton={false}
    >
      <form onSubmit={submit}>
        <h2 id="link-work-item-title">
          {initial ? "Edit GitHub link" : "Link GitHub issue or PR"}
        </h2>
        <p id="link-work-item-description" className="link-work-item-muted">
          {sessionTitle}
        </p>
        <label>
          Issue or pull request URL
          <input
            ref={field}
            aria-label="Issue or pull request URL"
            placeholder="https://github.com/owner/repo/pull/123"
            value={text}
            aria-invalid={error ? true : undefined}
            onChange={(e) => {
              setText(e.target.value);
              setError("");
            }}
          />
        </label>
        <p className="link-work-item-muted">
          Paste the full GitHub web address of the issue or pull request. The
          linked item will appear on the session card.
        </p>
        {error && (
          <p role="alert" className="link-work-item-error">
            {error}
          </p>
        )}
        <div className="link-work-item-buttons">
          {initial && (
            <button
              type="button"
              onClick={() => {
                onSave(null);
                onClose();
              }}
            >
              Remove link
            </button>
          )}
          <span className="link-work-item-spacer" />
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit">{initial ? "Update link" : "Link"}</button>
        </div>
      </form>
    </ModalFrame>,
    document.body,
  );
}
