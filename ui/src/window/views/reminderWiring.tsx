// The window's reminders: one hook per window fed by the conversations it
// shows, the "Due reminders" panel, the sidebar's reminder actions, and the
// dismissal of a due reminder when its conversation is continued.

import { useEffect, useMemo, useSyncExternalStore } from "react";
import { DueRemindersPanel, useSessionReminders, type ReminderHost, type SessionReminders } from "../../reminders";
import { desktopNotificationsPref } from "../../settings";
import { showToast } from "../../toasts";
import { provideFeatureServices, useWorkspace } from "../../workspace";
import type { ReminderActions } from "../../sidebar";
import type { WindowActions } from "../windowActions";

/** The window's reminder hook, with the wiring's open and save checks; continuing a conversation dismisses its due reminder. */
export function useWindowReminders(root: WindowActions): { reminders: SessionReminders; byId: ReadonlyMap<string, number>; actions: ReminderActions } {
  const features = root.features!;
  const host = useMemo<ReminderHost>(
    () => ({
      onOpenSession: (id) => features.openReminderSession(id),
      ensureSaved: (ids) => features.checkReminderTargets(ids),
      toast: (title, message) => void showToast(false, `${title}: ${message}`),
    }),
    [features],
  );
  const sessions = useWorkspace(root.store, (s) => s.sessions);
  const windowIds = useMemo(() => sessions.filter((s) => !s.inboxAsk).map((s) => s.id), [sessions]);
  const reminders = useSessionReminders(host, windowIds);
  const { dismissDue, schedule, cancel } = reminders;
  useEffect(() => {
    provideFeatureServices({ dismissDueReminder: dismissDue });
    return () => provideFeatureServices({ dismissDueReminder: undefined });
  }, [dismissDue]);
  const byId = useMemo(() => new Map(reminders.reminders.map((r) => [r.sessionId, r.dueAt])), [reminders.reminders]);
  const actions = useMemo<ReminderActions>(() => ({ schedule: (ids, at) => void schedule(ids, at), cancel: (ids) => void cancel(ids) }), [schedule, cancel]);
  return { reminders, byId, actions };
}

export function WindowDueReminders({ root, reminders }: { root: WindowActions; reminders: SessionReminders }) {
  const alertsOn = useSyncExternalStore(desktopNotificationsPref.subscribe, desktopNotificationsPref.load);
  return (
    <DueRemindersPanel
      due={reminders.due}
      error={reminders.error}
      alertsOn={alertsOn}
      onOpen={(r) => void reminders.open(r)}
      onSnooze={(id, at) => void reminders.schedule([id], at)}
      onDismiss={(r) => void reminders.cancel([r.sessionId], r.dueAt)}
      onRetry={() => void reminders.refresh()}
      onOpenSettings={() => root.views.openSettings({ section: "general", anchor: "notifications" })}
    />
  );
}
