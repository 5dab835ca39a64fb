// The two hosts of transient notices in the top-right corner: the share
// result toast and the stack of agent-input notices.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { SmartPhone, X } from "../lib/icons";
import { StackLayer } from "../lib/popover";
import { noticeAllowed, noticeKey, type AgentInputNotice, type ProjectNotificationState } from "./notices";
import { dismissToast, setToastHovered, shareOpenerOf, useShareToast } from "./toastStore";

export function ShareResultToast() {
  const toast = useShareToast();
  if (!toast) return null;
  const open = shareOpenerOf();
  return createPortal(
    <div className="toast-host" aria-live="polite" style={{ top: 12, right: 12, width: "min(320px, calc(100vw - 24px))", zIndex: StackLayer.toast }}>
      <div
        className="toast-card"
        role={toast.ok ? "status" : "alert"}
        data-share-toast={toast.ok ? "ok" : "failed"}
        onPointerEnter={() => setToastHovered(true)}
        onPointerLeave={() => setToastHovered(false)}
      >
        <SmartPhone size={14} className={toast.ok ? "toast-icon-muted" : "toast-icon-failed"} aria-hidden />
        <span className="toast-message" title={toast.message}>
          {toast.message}
        </span>
        {toast.ok && open && (
          <button
            type="button"
            className="toast-button"
            onClick={() => {
              open();
              dismissToast(toast.id);
            }}
          >
            Show
          </button>
        )}
        <button type="button" className="toast-close" aria-label="Dismiss" onClick={() => dismissToast(toast.id)}>
          <X size={12} />
        </button>
      </div>
    </div>,
    document.body,
  );
}

export interface AgentInputNoticesProps {
  notices: readonly AgentInputNotice[];
  onFocusSession(sessionId: string): void;
  /** The approval toast of a notice; a plain card that focuses the session when not given. */
  renderNotice?(notice: AgentInputNotice, focus: () => void): ReactNode;
  /** The project's notification state for "agentInput"; null lets every notice show. */
  notificationState?(cwd: string): ProjectNotificationState | null;
  /** Raised when notification preferences change, so the host re-renders. */
  preferencesVersion?: number;
  topOffset?: number;
}

export function AgentInputNotices({ notices, onFocusSession, renderNotice, notificationState, preferencesVersion = 0, topOffset = 12 }: AgentInputNoticesProps) {
  const firstDrawn = useRef(new Map<string, number>());
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => setNow(Date.now()), [notices, preferencesVersion]);
  const shown = notices.filter((n) => {
    const key = noticeKey(n);
    let at = firstDrawn.current.get(key);
    if (at === undefined) firstDrawn.current.set(key, (at = now));
    return noticeAllowed(notificationState?.(n.session.cwd) ?? null, at, now);
  });
  if (!shown.length) return null;
  return createPortal(
    <div className="toast-host toast-stack" aria-live="polite" style={{ top: topOffset, right: 12, width: "min(360px, calc(100vw - 24px))", zIndex: StackLayer.toast }}>
      {shown.map((n) => {
        const focus = () => onFocusSession(n.session.id);
        return (
          <div key={noticeKey(n)} data-agent-notice={noticeKey(n)}>
            {renderNotice ? (
              renderNotice(n, focus)
            ) : (
              <button type="button" className="toast-card toast-card-button" onClick={focus}>
                <span className="toast-message">{n.label}</span>
                <span className="toast-detail">{n.session.title || "New session"}</span>
              </button>
            )}
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
