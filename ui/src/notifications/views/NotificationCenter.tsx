// The bell of the title bar and its popover: the center's items that the
// user did not already see on the desktop, newest first, to expand, open or
// dismiss. Closing the popover marks everything read.

import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { harnessLabel } from "../../harness/types";
import { findModel } from "../../harness/modelRegistry";
import { X } from "../../lib/icons";
import { projectName } from "../../lib/paths";
import { Popover } from "../../lib/popover";
import { CENTER_OPEN_EVENT } from "../agentEvents";
import {
  clearNotificationCenter,
  dismissNotificationCenterItem,
  KIND_LABELS,
  markNotificationCenterRead,
  notificationCenterItems,
  subscribeNotificationCenter,
  type NotificationCenterItem,
} from "../center";

export function useNotificationCenter(): NotificationCenterItem[] {
  return useSyncExternalStore(subscribeNotificationCenter, notificationCenterItems);
}

/** "just now", "{m}m ago", "{h}h ago", else the local date. */
export function centerAge(at: number, now = Date.now()): string {
  const s = Math.max(0, now - at) / 1000;
  if (s < 60) return "just now";
  const m = Math.round(s / 60);
  if (s < 3600) return `${Math.min(m, 59)}m ago`;
  if (s < 86_400) return `${Math.min(Math.round(s / 3600), 23)}h ago`;
  return new Date(at).toLocaleDateString();
}

function Row({ item, onOpen }: { item: NotificationCenterItem; onOpen(sessionId: string): void }) {
  const [open, setOpen] = useState(false);
  const facts = [item.cwd ? projectName(item.cwd) : "", item.harness ? harnessLabel(item.harness) : "", item.model ? findModel(item.model)?.name || item.model : ""].filter((x) => x !== "");
  return (
    <li className="notification-center-row" data-notification-item={item.id} data-unread={item.read ? undefined : ""}>
      <button type="button" className="notification-center-main" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <span className="notification-center-head">
          <span className={item.kind === "automationFailed" ? "notification-center-kind is-failed" : "notification-center-kind"}>{KIND_LABELS[item.kind]}</span>
          {!item.read && <span className="notification-center-dot" aria-hidden />}
          <span className="notification-center-age">{centerAge(item.at)}</span>
        </span>
        <span className="notification-center-title">{item.title}</span>
        {facts.length > 0 && <span className="notification-center-facts">{facts.join(" · ")}</span>}
      </button>
      {open && (
        <div className="notification-center-body">
          <p>{item.body}</p>
          {item.sessionId && (
            <button type="button" className="notification-center-open" onClick={() => onOpen(item.sessionId as string)}>
              Open chat
            </button>
          )}
        </div>
      )}
      <button type="button" className="notification-center-dismiss" aria-label={`Dismiss ${item.title}`} title="Dismiss" onClick={() => dismissNotificationCenterItem(item.id)}>
        <X size={12} />
      </button>
    </li>
  );
}

export interface NotificationBellProps {
  /** The title bar's own button look, given the bell's label, dot and click. */
  renderButton(props: { label: string; tooltip: string; dot: boolean; active: boolean; onClick(): void }): ReactNode;
}

export function NotificationBell({ renderButton }: NotificationBellProps) {
  const all = useNotificationCenter();
  const shown = all.filter((i) => !i.seenOnDesktop);
  const unread = shown.some((i) => !i.read);
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const close = () => {
    setOpen(false);
    markNotificationCenterRead();
  };
  useEffect(() => {
    if (!open) return;
    const t = setInterval(() => setTick((n) => n + 1), 60_000);
    return () => clearInterval(t);
  }, [open]);
  const [, setTick] = useState(0);
  return (
    <span ref={anchor} className="notification-bell" data-notification-bell data-count={shown.length}>
      {renderButton({ label: unread ? "Notifications, unread" : "Notifications", tooltip: "Notifications", dot: unread, active: open, onClick: () => (open ? close() : setOpen(true)) })}
      {open && (
        <Popover anchor={anchor} side="bottom" align="end" gap={6} width={340} maxHeight={480} onDismiss={close} data-notification-center>
          <div className="notification-center">
            <div className="notification-center-header">
              <h2>Notifications</h2>
              {shown.length > 0 && (
                <button type="button" aria-label="Dismiss all notifications" onClick={() => clearNotificationCenter()}>
                  Dismiss all
                </button>
              )}
            </div>
            {shown.length === 0 ? (
              <p className="notification-center-empty">No notifications</p>
            ) : (
              <ul className="notification-center-list">
                {shown.map((item) => (
                  <Row
                    key={item.id}
                    item={item}
                    onOpen={(sessionId) => {
                      close();
                      window.dispatchEvent(new CustomEvent(CENTER_OPEN_EVENT, { detail: sessionId }));
                    }}
                  />
                ))}
              </ul>
            )}
          </div>
        </Popover>
      )}
    </span>
  );
}
