// The toast of a session that waits for an approval or an answer while it is
// out of view: its agent's mark and title, what is asked, and for approvals
// the decision buttons. A click on the card focuses the session.

import { useId, type KeyboardEvent } from "react";
import { CircleAlert } from "../lib/icons";

export interface ApprovalToastChoice {
  label: string;
  /** The scope hint: the button's tooltip and description. */
  hint?: string;
  choose(): void;
}

export interface ApprovalToastProps {
  harness: string;
  agentName: string;
  sessionTitle: string;
  kind: "approval" | "question";
  label: string;
  /** The decision buttons; questions have none. */
  choices: readonly ApprovalToastChoice[];
  onFocus(): void;
}

export function ApprovalToast({ harness, agentName, sessionTitle, kind, label, choices, onFocus }: ApprovalToastProps) {
  const heading = kind === "question" ? "Question" : "Approval";
  const hintId = useId();
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    onFocus();
  };
  return (
    <div
      className="toast-card approval-toast popover-surface"
      data-approval-toast={kind}
      role="button"
      tabIndex={0}
      aria-label={`${heading} in ${sessionTitle}: ${label}`}
      onClick={onFocus}
      onKeyDown={onKeyDown}
    >
      <div className="approval-toast-head">
        <span className="session-harness-mark" title={agentName} aria-hidden>
          {harness.slice(0, 1).toUpperCase()}
        </span>
        <span className="approval-toast-title">{sessionTitle}</span>
        <span className="approval-toast-kind">
          <CircleAlert size={12} aria-hidden />
          {heading}
        </span>
      </div>
      <div className="approval-toast-label">{label}</div>
      <div className="toast-detail">{agentName}</div>
      {choices.length > 0 && (
        <div className="approval-toast-actions">
          {choices.map((c, i) => (
            <button
              key={c.label}
              type="button"
              className="toast-button"
              title={c.hint}
              aria-describedby={c.hint ? `${hintId}-${i}` : undefined}
              onClick={(e) => {
                e.stopPropagation();
                c.choose();
              }}
            >
              {c.label}
              {c.hint && (
                <span id={`${hintId}-${i}`} hidden>
                  {c.hint}
                </span>
              )}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
