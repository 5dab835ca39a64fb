performance.mark("orvex:bootstrap");

import { createRoot } from "react-dom/client";
import { StrictMode, useLayoutEffect } from "react";
import "../styles.css";
import { App } from "../window";
import { applyStoredAppearance, dismissBootSplash } from "../lib/appearance";
import { setHomeDirectory } from "../lib/paths";
import { registerHarnessAdapters } from "../claudeInteractive";
import { installComposer } from "../composer";
import { installAutomations } from "../automations";
import { registerGitViews } from "../git";
import { registerFileViews } from "../fileViews";
import { installChatPane } from "../chat";
import { installTurnCheckpoints, registerCheckpointViews } from "../checkpoints";
import { setWorktreeLossCheck } from "../turns";
import { markLostWorktree, prepareTurnWorkspace, registerWorktreeSettings } from "../worktrees";
import { refreshRuntimeBinaryPaths } from "../harness/binaryPaths";
import { hasBridge } from "../bridge/core";
import { installQuitListeners, setQuitFallback } from "../shell";
import { installHoverLogging, PerformanceOverlay, togglePerformanceOverlay } from "../perf";
import { installCommandKey, installShortcutNormaliser } from "../keys";
import { isStoredWorkspaceWindow, registerEntryBody } from "../workspace";
import { homeDir, installAsideLink, installNotificationSettings, loadBootData, persistResumedForQuit, takeInstalledUpdate } from "../window";
import { ReleaseNotesTab } from "../updates";
import { installBackgroundEffects, restoreBackgrounds } from "../backgrounds";
import { installProviders } from "../providers";
import { installMcpSettings } from "../mcpSettings";
import { installMigration } from "../migration";
import { installGithub } from "../github";
import { installTrackers } from "../trackers";
import { installInbox } from "../inbox";
import { installShare } from "../share";
import { installAttachments } from "../attachments";
import { installSessionOverview } from "../overview";
import { installOrvos } from "../orvos";
import { installSidebarPages } from "../sidebar";
import { installAccountMoves } from "../conversations";
import { installSkills } from "../skills";
import { installMobile } from "../mobile";
import { installPcControl } from "../pcControl";
import { installRemoteProjects } from "../remote";
import { installProcessMonitor } from "../processMonitor";
import { installDebugInspector } from "../debugInspector";
import { installNotifications, soundSwitch } from "../notifications";
import { provideSettingsSwitch } from "../settings";

// The root's code starts loading first; the boot data, the home folder and the
// agent tools' paths load beside it.
const rootCode = import("../window");
applyStoredAppearance();
// The window wallpaper and the chat background show from the start; the
// window that keeps the stored workspace renews the wallpaper's copy.
installBackgroundEffects();
restoreBackgrounds({ freshWallpaperCopy: isStoredWorkspaceWindow() });
// The global shortcut preferences are checked against the shortcut table from the start.
installShortcutNormaliser();
installCommandKey(
  "View: Toggle Performance Overlay",
  (e) => (e.ctrlKey || e.metaKey) && e.altKey && e.shiftKey && e.code === "KeyP",
  () => void togglePerformanceOverlay(),
);
registerHarnessAdapters();
installComposer();
installAutomations();
registerGitViews();
registerCheckpointViews();
registerFileViews();
registerEntryBody((entry) => !!entry.releaseNotes, ({ entry }) => <ReleaseNotesTab version={entry.releaseNotes!.version} />);
installTurnCheckpoints(prepareTurnWorkspace);
setWorktreeLossCheck(markLostWorktree);
registerWorktreeSettings();
installChatPane();
installProviders();
installMcpSettings();
installAccountMoves();
installMobile();
installPcControl();
installAsideLink();
installSidebarPages();
installMigration();
installGithub();
installTrackers();
installInbox();
installAttachments();
installSessionOverview();
installOrvos();
installSkills();
installRemoteProjects();
installProcessMonitor();
installDebugInspector();
installNotifications();
installNotificationSettings();
installShare();
provideSettingsSwitch("notificationSound", soundSwitch);
// End-to-end tests drive chat turns, the session store, terminals and usage through
// the page; only a page that WebDriver automation controls gets those entries.
if (navigator.webdriver === true) {
  void import("../adapters/testing/automation").then((m) => m.exposeHarnessToAutomation());
  void import("../sessionStore/testing/automation").then((m) => m.exposeSessionStoreToAutomation());
  void import("../terminal/testing/automation").then((m) => m.exposeTerminalToAutomation());
  void import("../providerSessions/testing/automation").then((m) => m.exposeNativeConversationsToAutomation());
  void import("../usage/testing/automation").then((m) => m.exposeUsageToAutomation());
  void import("../transcript/testing/automation").then((m) => m.exposeTranscriptToAutomation());
  void import("../activity/testing/automation").then((m) => m.exposeActivityToAutomation());
  void import("../chat/testing/automation").then((m) => m.exposeChatToAutomation());
  void import("../search/testing/automation").then((m) => m.exposeSearchToAutomation());
  void import("../git/testing/automation").then((m) => m.exposeGitToAutomation());
  void import("../keys/testing/automation").then((m) => m.exposeKeysToAutomation());
  void import("../whiteboard/testing/automation").then((m) => m.exposeWhiteboardToAutomation());
  void import("../github/testing/automation").then((m) => m.exposeGithubToAutomation());
  void import("../fileViews/testing/automation").then((m) => m.exposeFileViewsToAutomation());
  void import("../adapters/codex/testing/automation").then((m) => m.exposeCodexStoreToAutomation());
}
const home = homeDir().then(setHomeDirectory);
const binaries = refreshRuntimeBinaryPaths().catch(() => undefined);
installHoverLogging();
// Every workspace window takes part in the quit handshake from its first script.
if (hasBridge()) {
  setQuitFallback(persistResumedForQuit);
  installQuitListeners();
}
const boot = loadBootData();

function FirstPaint({ children }: { children: React.ReactNode }) {
  useLayoutEffect(() => dismissBootSplash(), []);
  return <>{children}</>;
}

void Promise.allSettled([home, binaries, boot, rootCode]).then(async () => {
  performance.mark("orvex:workspace-ready");
  const data = await boot;
  const installedUpdate = data.windowTransfer ? null : takeInstalledUpdate();
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <FirstPaint>
        <App page="main" boot={data} installedUpdate={installedUpdate} />
        <PerformanceOverlay />
      </FirstPaint>
    </StrictMode>,
  );
});
