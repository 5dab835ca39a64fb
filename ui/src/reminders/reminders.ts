// Reminders on saved conversations, as a window sees them: the commands,
// the delivery rules the window hands the core, which reminders are due in
// this window, and the window's reminder client (load order, open requests,
// the "Reminder" toast on failures).

import { call } from "../lib/bridgeCall";
import { categoryWindow, notificationProjectForPath as notificationProject, soundsEnabled } from "../notifications";
import { desktopNotificationsPref } from "../settings";

export interface SessionReminder {
  sessionId: string;
  dueAt: number;
  firedAt: number | null;
  title: string;
  harness: string;
  cwd: string;
}

export interface DeliveryRule {
  enabled: boolean;
  after: number;
}

export const REMINDERS_CHANGED_EVENT = "orvex:reminders-changed";
export const REMINDER_OPEN_EVENT = "orvex:reminder-open";
export const REMINDER_TOAST_TITLE = "Reminder";


// The notification project of a folder and its rule for reminders, from the
// project notification preferences.
export function notificationProjectForPath(folder: string): string | null {
  return notificationProject(folder)?.id ?? null;
}
export function projectDeliveryRule(project: string, category: "reminders"): DeliveryRule {
  return categoryWindow(project, category);
}

export const listReminders = async (): Promise<SessionReminder[]> => {
  const list = await call("reminder_list");
  return Array.isArray(list) ? (list as SessionReminder[]) : [];
};
export const setReminders = (sessionIds: readonly string[], dueAt: number) => call("reminder_set", { sessionIds: [...sessionIds], dueAt });
export const clearReminders = (sessionIds: readonly string[], expectedDueAt?: number) => call("reminder_clear", { sessionIds: [...sessionIds], expectedDueAt: expectedDueAt ?? null });

/** The delivery preferences of the latest list: alerts, sound, and each reminder's project rule. */
export function deliveryPreferences(reminders: readonly SessionReminder[]) {
  const projectRules: Record<string, DeliveryRule> = {};
  for (const r of reminders) {
    const project = notificationProjectForPath(r.cwd);
    if (project) projectRules[r.sessionId] = projectDeliveryRule(project, "reminders");
  }
  return { notificationsEnabled: desktopNotificationsPref.load(), sound: soundsEnabled(), projectRules };
}

/** The reminders due in this window at the last load: in a project whose reminders are delivered. */
export function dueReminders(reminders: readonly SessionReminder[], loadedAt: number): SessionReminder[] {
  return reminders.filter((r) => {
    const project = notificationProjectForPath(r.cwd);
    if (!project || r.dueAt > loadedAt) return false;
    const rule = projectDeliveryRule(project, "reminders");
    return rule.enabled && r.dueAt > rule.after;
  });
}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface ReminderHost {
  /** Opens the conversation in this window; fails when it is gone. */
  onOpenSession(id: string): Promise<void>;
  /** Saves the window's listed conversations; fails when one cannot be saved. */
  ensureSaved(ids: readonly string[]): Promise<void>;
  /** Shows a failure as the "Reminder" toast. */
  toast(title: string, message: string): void;
}

export interface ReminderState {
  reminders: readonly SessionReminder[];
  loadedAt: number;
  error: string | null;
}

/** One window's reminders: the list, its loads and configure calls in order, and the actions. */
export function createReminderClient(host: ReminderHost, now: () => number = Date.now) {
  let state: ReminderState = { reminders: [], loadedAt: now(), error: null };
  let loadSeq = 0;
  let configureSeq = 0;
  let lastConfigure: Promise<unknown> = Promise.resolve();
  let closed = false;
  const listeners = new Set<() => void>();
  const set = (patch: Partial<ReminderState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  /** Sends the delivery rules after the previous call settles, unless a newer call came meanwhile. */
  function configure(): Promise<void> {
    const mine = ++configureSeq;
    const run = lastConfigure.then(
      () => undefined,
      () => undefined,
    ).then(async () => {
      if (mine !== configureSeq) return;
      await call("reminder_configure", { preferences: deliveryPreferences(state.reminders) });
    });
    lastConfigure = run;
    return run.catch((e) => {
      if (mine === configureSeq && !closed) throw e;
    });
  }

  async function refresh(): Promise<void> {
    const mine = ++loadSeq;
    try {
      const reminders = await listReminders();
      if (mine !== loadSeq || closed) return;
      set({ reminders, loadedAt: now(), error: null });
      await configure();
    } catch (e) {
      if (mine === loadSeq && !closed) set({ error: errorText(e) });
    }
  }

  const toastFailure = (e: unknown) => host.toast(REMINDER_TOAST_TITLE, errorText(e));

  async function schedule(ids: readonly string[], dueAt: number): Promise<void> {
    try {
      await host.ensureSaved(ids);
      await setReminders(ids, dueAt);
      await refresh();
    } catch (e) {
      toastFailure(e);
    }
  }

  async function cancel(ids: readonly string[], expectedDueAt?: number): Promise<void> {
    try {
      await clearReminders(ids, expectedDueAt);
      await refresh();
    } catch (e) {
      toastFailure(e);
    }
  }

  /** Continuing a conversation dismisses its due reminder; a future one stays. */
  function dismissDue(id: string): void {
    const r = state.reminders.find((x) => x.sessionId === id && x.dueAt <= now());
    if (r) void cancel([id], r.dueAt);
  }

  async function takeOpenRequest(): Promise<void> {
    let request: { sessionId: string; dueAt: number } | null;
    try {
      request = (await call("reminder_take_open")) as typeof request;
    } catch (e) {
      if (!closed) set({ error: errorText(e) });
      return;
    }
    if (!request || closed) return;
    try {
      await host.onOpenSession(request.sessionId);
      await clearReminders([request.sessionId], request.dueAt);
      await refresh();
    } catch (e) {
      toastFailure(e);
    }
  }

  async function open(r: Pick<SessionReminder, "sessionId" | "dueAt">): Promise<void> {
    try {
      await call("reminder_open", { sessionId: r.sessionId, dueAt: r.dueAt });
    } catch (e) {
      toastFailure(e);
    }
  }

  let registered: string | null = null;
  async function registerWindow(ids: readonly string[]): Promise<void> {
    const key = JSON.stringify(ids);
    if (key === registered) return;
    registered = key;
    try {
      await call("reminder_register_window", { sessionIds: [...ids] });
    } catch (e) {
      if (!closed) set({ error: errorText(e) });
    }
  }

  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    due: () => dueReminders(state.reminders, state.loadedAt),
    refresh,
    configure: () => configure().catch((e) => set({ error: errorText(e) })),
    schedule,
    cancel,
    dismissDue,
    takeOpenRequest,
    open,
    registerWindow,
    /** Takes answers again after a `close` (a view mounted anew). */
    start() {
      closed = false;
    },
    close() {
      closed = true;
      loadSeq++;
      configureSeq++;
    },
  };
}

export type ReminderClient = ReturnType<typeof createReminderClient>;
