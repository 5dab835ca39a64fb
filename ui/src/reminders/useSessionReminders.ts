// The window's reminder hook: one client per window, kept fresh by the
// core's reminder events, focus, visibility and a 30-second timer, handing
// the core its delivery rules and the conversations this window shows.

import { useEffect, useMemo, useSyncExternalStore } from "react";
import { listen } from "../bridge/core";
import { createReminderClient, REMINDER_OPEN_EVENT, REMINDERS_CHANGED_EVENT, type ReminderHost } from "./reminders";

export const REMINDER_REFRESH_MS = 30_000;

export function useSessionReminders(host: ReminderHost, windowSessionIds: readonly string[]) {
  const client = useMemo(() => createReminderClient(host), [host]);
  const state = useSyncExternalStore(client.subscribe, client.get);
  useEffect(() => {
    client.start();
    const offs: (() => void)[] = [];
    const safeListen = (name: string, handler: () => void) => {
      try {
        offs.push(listen(name, handler));
      } catch {
        // a page without the bridge has no core events
      }
    };
    safeListen(REMINDERS_CHANGED_EVENT, () => void client.refresh());
    safeListen(REMINDER_OPEN_EVENT, () => void client.takeOpenRequest());
    const wake = () => {
      void client.refresh();
      void client.takeOpenRequest();
    };
    wake();
    const onVisible = () => {
      if (document.visibilityState === "visible") wake();
    };
    window.addEventListener("focus", wake);
    document.addEventListener("visibilitychange", onVisible);
    const rules = () => void client.configure();
    for (const name of ["orvex:notifications-change", "orvex:sounds-change", "orvex:project-notifications-change", "orvex:notification-projects-change", "storage"]) window.addEventListener(name, rules);
    const timer = setInterval(() => void client.refresh(), REMINDER_REFRESH_MS);
    return () => {
      for (const off of offs) off();
      window.removeEventListener("focus", wake);
      document.removeEventListener("visibilitychange", onVisible);
      for (const name of ["orvex:notifications-change", "orvex:sounds-change", "orvex:project-notifications-change", "orvex:notification-projects-change", "storage"]) window.removeEventListener(name, rules);
      clearInterval(timer);
      client.close();
    };
  }, [client]);
  const idsKey = JSON.stringify(windowSessionIds);
  useEffect(() => {
    void client.registerWindow(JSON.parse(idsKey) as string[]);
  }, [client, idsKey]);
  const due = useMemo(() => client.due(), [client, state]);
  return { ...state, due, refresh: client.refresh, schedule: client.schedule, cancel: client.cancel, dismissDue: client.dismissDue, open: client.open };
}

export type SessionReminders = ReturnType<typeof useSessionReminders>;
