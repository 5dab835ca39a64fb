// The window's side of notifications: finished turns, pending approvals and
// questions and automation runs announced through the notifications feature,
// the phone banners, and clicks on toasts or the center that open a session.

import { useEffect, useMemo } from "react";
import { listen } from "../../bridge/core";
import { setAutomationRunNotifier } from "../../automations";
import {
  addAutomationNotice,
  announceAgentFinished,
  announceAgentInput,
  CENTER_OPEN_EVENT,
  NOTIFICATION_CLICK_EVENT,
  phone_banner_watcher,
  setAgentEventHost,
  NotificationBell,
  PhoneNotificationsView,
  ProjectNotificationsSection,
} from "../../notifications";
import { registerPhoneNotificationsView, sharePanelState, showShareError } from "../../share";
import { registerInboxSettingsBlock } from "../../github";
import { readProjectLists } from "../../projects";
import { desktopNotificationsPref, notificationPermission, notificationPermissionState } from "../../settings";
import { useAttentionNotifier } from "../../tracking";
import { setTurnFinishedNotifier } from "../../turns";
import { sessionHostOf, useWorkspace, type WorkspaceStore } from "../../workspace";
import { Bell } from "../../lib/icons";
import { TitleBarButton } from "./TitleBar";

let windowFocused = typeof document !== "undefined" ? document.hasFocus() : false;
// The folders of the mounted workspace: its project and the folders of its sessions.
let windowFolders: () => string[] = () => [];

/** Whether the share panel shows its "Notifications" view. */
const phoneViewShown = () => {
  const panel = sharePanelState();
  return panel.open && panel.view === "notifications";
};

export interface NotificationsWiringProps {
  store: WorkspaceStore;
  openSession(id: string): void;
}

export function useNotificationsWiring({ store, openSession }: NotificationsWiringProps): { notifyTurnFinished(sessionId: string, title: string): void } {
  const sessions = useWorkspace(store, (s) => s.sessions);
  const host = sessionHostOf(store);
  useEffect(() => {
    // The desktop's switch may have changed while the window was away: ask again on focus.
    const on = () => {
      windowFocused = true;
      void notificationPermission();
    };
    void notificationPermission();
    const off = () => (windowFocused = false);
    window.addEventListener("focus", on);
    window.addEventListener("blur", off);
    windowFolders = () => {
      const st = store.get();
      return [st.projectCwd, ...st.sessions.map((x) => x.cwd)];
    };
    setAgentEventHost({ desktopNotificationsEnabled: () => desktopNotificationsPref.load(), permission: notificationPermissionState, windowFocused: () => windowFocused });
    setTurnFinishedNotifier((s, visible) => void setTimeout(() => void announceAgentFinished(s, visible)));
    setAutomationRunNotifier((n) => void addAutomationNotice({ name: n.automation.name, folder: n.automation.cwd, harness: n.automation.harness, model: n.automation.model }, n.outcome, n.error, n.sessionId));
    const stopBanners = phone_banner_watcher({ desktopNotificationsEnabled: () => desktopNotificationsPref.load(), notificationsViewInFocus: () => windowFocused && phoneViewShown() });
    const open = (id: unknown) => {
      if (typeof id === "string" && store.get().sessions.some((s) => s.id === id)) openSession(id);
    };
    const onCenter = (e: Event) => open((e as CustomEvent).detail);
    window.addEventListener(CENTER_OPEN_EVENT, onCenter);
    const unlisten = listen(NOTIFICATION_CLICK_EVENT, open);
    return () => {
      window.removeEventListener("focus", on);
      window.removeEventListener("blur", off);
      window.removeEventListener(CENTER_OPEN_EVENT, onCenter);
      void Promise.resolve(unlisten).then((u) => (typeof u === "function" ? u() : undefined));
      stopBanners();
      setTurnFinishedNotifier(() => undefined);
    };
  }, [store, openSession]);
  useAttentionNotifier(sessions, host.focusedSessionId(), (s, e, focused) => {
    const session = store.get().sessions.find((x) => x.id === s.id);
    if (session) void announceAgentInput(session, e, focused && host.isVisible(s.id));
  });
  return useMemo(
    () => ({
      notifyTurnFinished(sessionId: string, title: string) {
        const session = store.get().sessions.find((s) => s.id === sessionId);
        if (session) void announceAgentFinished(session, sessionHostOf(store).isVisible(sessionId), title);
      },
    }),
    [store],
  );
}

/** The title bar's bell. */
export function TitleBarBell() {
  return <NotificationBell renderButton={(p) => <TitleBarButton label={p.label} tooltip={p.tooltip} icon={Bell} dot={p.dot} active={p.active} onClick={p.onClick} data-notification-bell-button />} />;
}

/** The Inbox settings' "Project notifications": the projects of the open and the recent folders. */
function InboxProjectNotifications() {
  const paths = [...new Set([...windowFolders(), ...readProjectLists(null).all.map((p) => p.path)])];
  return <ProjectNotificationsSection paths={paths} />;
}

/** The phone's notifications in the share panel's "Notifications" tab; their errors show on the panel's error line. */
function SharePanelPhoneNotifications({ focusKey }: { focusKey: string | null }) {
  return <PhoneNotificationsView focusKey={focusKey} onError={showShareError} />;
}

export function installNotificationSettings(): void {
  registerInboxSettingsBlock("project-notifications", InboxProjectNotifications);
  registerPhoneNotificationsView(SharePanelPhoneNotifications);
}
