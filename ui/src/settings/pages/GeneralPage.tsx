// The General page: alerts, workspace behaviour, the desktop shell's switches
// and the About card.

import { useEffect, useState } from "react";
import { hasDesktopShellFeatures, isMac, isWindows } from "../../lib/platform";
import { prefs, SESSION_OVERVIEW_RETURN, type SessionOverviewReturn } from "../../lib/preferences";
import { AboutCard } from "../../updates";
import { fileOpeningBehavior, sessionOpeningBehavior, type OpeningBehavior } from "../../workspace";
import { acceleratorDisplay } from "../shortcutSeam";
import {
  activityNotesPref,
  contributedSwitch,
  desktopNotificationsPref,
  notificationPermission,
  openNotificationSettings,
  readLaunchOnStartup,
  requestNotificationPermission,
  switchQuickComposer,
  writeLaunchOnStartup,
  type NotificationPermission,
  type SettingsSwitch,
} from "../neighbours";
import type { SettingsPageProps } from "../registry";
import { ControlError, Row, SecondaryButton, SectionCard, Segmented, Toggle } from "../views/controls";
import { usePreference } from "../views/usePreference";

const OPENING: ReadonlyArray<{ value: OpeningBehavior; label: string }> = [
  { value: "new", label: "New tab" },
  { value: "current", label: "Current tab" },
  { value: "both", label: "Both" },
];

const RETURN_LABELS: Record<SessionOverviewReturn, string> = { off: "Off", "2": "2 min", "5": "5 min", "10": "10 min", "15": "15 min", "30": "30 min" };

function SwitchRow({ id, label, description, pref, disabled }: { id?: string; label: string; description: string; pref: SettingsSwitch; disabled?: boolean }) {
  const [on, setOn] = usePreference(pref);
  return (
    <Row id={id} label={label} description={description}>
      <Toggle label={label} checked={on} onChange={setOn} disabled={disabled} />
    </Row>
  );
}

function NotificationsRow() {
  const [on, setOn] = usePreference(desktopNotificationsPref);
  const [permission, setPermission] = useState<NotificationPermission | null>(null);
  useEffect(() => {
    if (!on) return;
    let alive = true;
    const ask = () => void notificationPermission().then((p) => alive && setPermission(p));
    ask();
    window.addEventListener("focus", ask);
    return () => {
      alive = false;
      window.removeEventListener("focus", ask);
    };
  }, [on]);
  const change = (next: boolean) => {
    setOn(next);
    if (next) void requestNotificationPermission().then(setPermission);
  };
  const label = "Notifications";
  return (
    <Row
      id="notifications"
      label={label}
      description="Notify when a reminder is due, or when an agent finishes or needs input in another session or while Orvex is in the background. Click the notification to open that session."
    >
      {on && permission === "denied" && (
        <>
          <span className="settings-muted">Permission needed</span>
          <SecondaryButton onClick={() => void openNotificationSettings()}>Open System Settings</SecondaryButton>
        </>
      )}
      {on && permission === "unsupported" && <span className="settings-muted">Not available on this platform</span>}
      <Toggle label={label} checked={on} onChange={change} />
    </Row>
  );
}

function QuickComposerRow() {
  const [enabled, setEnabled] = useState(() => prefs.quickComposerEnabled.load());
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const shortcut = acceleratorDisplay(prefs.quickComposerShortcut.load());
  const change = async (next: boolean) => {
    setError(null);
    setBusy(true);
    const result = await switchQuickComposer(next);
    setBusy(false);
    if (result.ok) setEnabled(next);
    else setError(result.error);
  };
  const description =
    `Press ${shortcut} in any app to float a prompt over it and start a session without switching to Orvex. Change the shortcut in Keybindings. Enter starts it in the background; ${isMac ? "⌘Return" : "Ctrl+Enter"} starts it and brings the session forward.` +
    (isWindows ? " Alt+Space normally opens the Windows window menu; assigning it here uses it for Quick Composer while Orvex is running." : "");
  return (
    <Row id="quick-composer" label="Quick composer" description={description}>
      <Toggle label="Quick composer" checked={enabled} onChange={(v) => void change(v)} disabled={busy} />
      <ControlError text={error} />
    </Row>
  );
}

function LaunchOnStartupRow() {
  const [on, setOn] = useState<boolean | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    void readLaunchOnStartup().then((value) => alive && setOn(value));
    return () => {
      alive = false;
    };
  }, []);
  if (on === null) return null;
  const change = async (next: boolean) => {
    const old = on;
    setOn(next);
    setError(null);
    const result = await writeLaunchOnStartup(next);
    if (!result.ok) {
      setOn(old);
      setError(result.error);
    }
  };
  return (
    <Row
      id="launch-on-startup"
      label="Launch on startup"
      description="Start Orvex in the tray when you sign in to Windows, so your phone can reach this computer without opening a window."
    >
      <Toggle label="Launch on startup" checked={on} onChange={(v) => void change(v)} />
      <ControlError text={error} />
    </Row>
  );
}

function ActivityRows({ tracker }: { tracker: SettingsSwitch }) {
  const [tracking, setTracking] = usePreference(tracker);
  const [notes, setNotes] = usePreference(activityNotesPref);
  return (
    <>
      <Row
        id="activity-tracker"
        label="Activity tracker"
        description="Logs every prompt and finished agent turn on this machine and shows your day in Activity on the project rail: agent time per project, plus app, website, idle and meeting time when ActivityWatch is running. Turn this off to stop all tracking and hide Activity."
      >
        <Toggle label="Activity tracker" checked={tracking} onChange={setTracking} />
      </Row>
      <Row
        id="activity-notes"
        label="Activity notes (Antigravity)"
        description="With the tracker on, Google's Antigravity CLI (agy) writes a short note after each prompt or finished turn, using your own agy sign-in and quota. It sees prompt text, a short reply excerpt, repo, branch, app names, website domains and meeting times — never code, window or tab titles, or full URLs."
      >
        <Toggle label="Activity notes" checked={tracking && notes} onChange={setNotes} disabled={!tracking} />
      </Row>
    </>
  );
}

export function GeneralPage({ host }: SettingsPageProps) {
  const [fileTabMode, setFileTabMode] = usePreference(prefs.fileTabMode);
  const [fileOpening, setFileOpening] = usePreference(fileOpeningBehavior);
  const [sessionOpening, setSessionOpening] = usePreference(sessionOpeningBehavior);
  const [overviewReturn, setOverviewReturn] = usePreference(prefs.sessionOverviewReturn);
  const sound = contributedSwitch("notificationSound");
  const tracker = contributedSwitch("activityTracker");
  return (
    <>
      <SectionCard title="Alerts" description="How Orvex reaches you while you are looking somewhere else.">
        {sound && (
          <SwitchRow
            id="sounds"
            label="Sounds"
            description="Short cues for project activity, finished turns, and available updates. Choose project notification categories in Inbox settings. Switches and Copy on a finished turn also play."
            pref={sound}
          />
        )}
        <NotificationsRow />
      </SectionCard>
      <SectionCard title="Workspace" description="How project navigation and workspace tabs behave.">
        <Row id="file-tabs" label="File tabs" description="Open files beside the active chat, or give each file a normal tab in the top bar. Top-bar files can still be combined into split panes.">
          <Segmented label="File tabs" value={fileTabMode} options={[{ value: "pane", label: "Beside chat" }, { value: "workspace", label: "Top bar" }]} onChange={setFileTabMode} />
        </Row>
        <Row
          id="file-opening-behavior"
          label="File behaviour"
          description="Choose whether a file opens in a new tab or reuses the current file tab. Both reuses on a normal click and opens a new tab with Shift+click (Alt+click also works). Unsaved files are never replaced."
        >
          <Segmented label="File behaviour" value={fileOpening} options={OPENING} onChange={setFileOpening} />
        </Row>
        <Row
          id="session-opening-behavior"
          label="Session behaviour"
          description="Choose whether a session opens in a new tab or reuses the focused session tab when it is safe. Both reuses on a normal click and opens a new tab with Shift+click (Alt+click also works)."
        >
          <Segmented label="Session behaviour" value={sessionOpening} options={OPENING} onChange={setSessionOpening} />
        </Row>
        <SwitchRow id="tab-animations" label="Tab animations" description="Animate tabs as they open and close. Turn this off for instant tab changes." pref={prefs.tabAnimationsEnabled} />
        <SwitchRow
          id="notes"
          label="Notes"
          description="A global markdown notebook on the project rail. Save a finished turn from the transcript, then mention it later with @note or add it to chat."
          pref={prefs.notesEnabled}
        />
        {tracker && <ActivityRows tracker={tracker} />}
        <SwitchRow
          id="session-labels"
          label="Show label where available"
          description="When a chat has a label (set it at the top of its Session overview), show it in accent colour in place of the chat title on session cards and tabs."
          pref={prefs.sessionLabels}
        />
        <SwitchRow
          id="session-metadata-hover"
          label="Show metadata on hover"
          description="Hovering a chat card or tab shows its label, where it left off and its Summary headings instead of the branch and folder details. Chats without a label or Summary keep the usual hover."
          pref={prefs.sessionMetadataHover}
        />
        <Row
          id="session-overview-return"
          label="Open Session overview when you come back"
          description="When you come back to a chat you have been away from for this long, open its Session overview on the Summary. Only chats with a Summary open it."
        >
          <Segmented
            label="Open Session overview when you come back"
            value={overviewReturn}
            options={SESSION_OVERVIEW_RETURN.map((v) => ({ value: v, label: RETURN_LABELS[v] }))}
            onChange={setOverviewReturn}
          />
        </Row>
        {hasDesktopShellFeatures && <QuickComposerRow />}
        <SwitchRow
          id="working-agents"
          label="Working agents"
          description="When two or more chats are in flight, a card on the project rail lists them so you can jump across projects. Finished turns stay until you open that session."
          pref={prefs.liveAgentsEnabled}
        />
        <SwitchRow
          id="session-manager-sidebar"
          label="Session Manager in sidebar"
          description="Shows the Session Manager board in the sidebar. It is always in the View menu, and agents can still use it."
          pref={prefs.sessionManagerInSidebar}
        />
        <SwitchRow
          id="check-providers-on-startup"
          label="Check providers when Orvex opens"
          description="Runs a quick background check a moment after launch, so models are ready when you start."
          pref={prefs.checkProvidersOnStartup}
        />
        {hasDesktopShellFeatures && (
          <SwitchRow
            id="close-to-tray"
            label="Close to tray"
            description="Closing a window hides it to the system tray instead of quitting, so running agents keep going. Reopen from the tray icon, and quit for real from its menu. Turn this off to have close end the window."
            pref={prefs.closeToTray}
          />
        )}
        {hasDesktopShellFeatures && <LaunchOnStartupRow />}
      </SectionCard>
      <SectionCard title="About">
        <div data-setting-id="update" id="setting-update">
          <AboutCard onWhatsNew={host.onOpenWhatsNew} />
        </div>
      </SectionCard>
    </>
  );
}
