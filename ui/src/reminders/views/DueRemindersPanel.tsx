// The floating "Due reminders" panel at the window's top right: each due
// reminder with "Open session", "Snooze" and "Dismiss", and the error line
// of a failed load with "Retry".

import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { titleWithoutHarnessPrefix } from "../../harness/types";
import { ContextMenu } from "../../files";
import { Bell } from "../../lib/icons";
import { projectName } from "../../lib/paths";
import { formatReminderTime, reminderPresetItems, reminderPresetTime } from "../presets";
import type { SessionReminder } from "../reminders";
import "../reminders.css";

export interface DueRemindersPanelProps {
  due: readonly SessionReminder[];
  error: string | null;
  alertsOn: boolean;
  onOpen(r: SessionReminder): void;
  onSnooze(sessionId: string, dueAt: number): void;
  onDismiss(r: SessionReminder): void;
  onRetry(): void;
  onOpenSettings(): void;
  onHeight?(height: number): void;
}

export function DueRemindersPanel(p: DueRemindersPanelProps) {
  const ref = useRef<HTMLElement>(null);
  const [snoozing, setSnoozing] = useState<{ id: string; anchor: Element } | null>(null);
  const shown = p.due.length > 0 || !!p.error;
  const { onHeight } = p;
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || !onHeight) return;
    const report = () => onHeight(el.offsetHeight);
    report();
    const observer = new ResizeObserver(report);
    observer.observe(el);
    return () => {
      observer.disconnect();
      onHeight(0);
    };
  }, [shown, onHeight]);
  // The snooze menu closes when its reminder leaves the list.
  useEffect(() => {
    if (snoozing && !p.due.some((r) => r.sessionId === snoozing.id)) setSnoozing(null);
  }, [p.due, snoozing]);
  if (!shown) return null;
  return createPortal(
    <section ref={ref} className="due-reminders" aria-label="Due reminders" data-due-reminders>
      <header className="due-reminders-header">
        <Bell size={14} aria-hidden />
        <span>Due reminders</span>
        {p.due.length > 0 && <span className="due-reminders-count">{p.due.length}</span>}
      </header>
      {p.error && (
        <div className="due-reminders-error" role="alert">
          Couldn’t load reminders.{" "}
          <button type="button" onClick={p.onRetry}>
            Retry
          </button>
        </div>
      )}
      <ul className="due-reminders-list">
        {p.due.map((r) => {
          const when = formatReminderTime(r.dueAt);
          return (
            <li key={r.sessionId} data-due-reminder={r.sessionId}>
              <button type="button" className="due-reminders-title" onClick={() => p.onOpen(r)}>
                {titleWithoutHarnessPrefix(r.title, r.harness)}
              </button>
              <div className="due-reminders-meta" title={when}>
                {projectName(r.cwd)} · {when}
              </div>
              <div className="due-reminders-actions">
                <button type="button" onClick={() => p.onOpen(r)}>
                  Open session
                </button>
                <button type="button" aria-haspopup="menu" onClick={(e) => setSnoozing({ id: r.sessionId, anchor: e.currentTarget })}>
                  Snooze
                </button>
                <button type="button" onClick={() => p.onDismiss(r)}>
                  Dismiss
                </button>
              </div>
            </li>
          );
        })}
      </ul>
      {!p.alertsOn && p.due.length > 0 && (
        <button type="button" className="due-reminders-settings" onClick={p.onOpenSettings}>
          Desktop alerts are off. Enable in Settings.
        </button>
      )}
      {snoozing && (
        <ContextMenu
          anchor={snoozing.anchor}
          ariaLabel="Snooze reminder"
          items={reminderPresetItems().map((i) => ({ kind: "item" as const, id: i.id, label: i.label, disabled: i.disabled }))}
          onPick={(id) => {
            const at = reminderPresetTime(id);
            if (at !== undefined) p.onSnooze(snoozing.id, at);
            setSnoozing(null);
          }}
          onClose={() => setSnoozing(null)}
        />
      )}
    </section>,
    document.body,
  );
}
