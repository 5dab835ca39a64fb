import { createRoot } from "react-dom/client";
import { useEffect } from "react";
import "../styles.css";
import { App } from "../shell/App";
import { applyStoredAppearance, dismissBootSplash } from "../lib/appearance";
import { registerHarnessAdapters } from "../adapters/register";
import { hasBridge } from "../bridge/core";
import { installQuitListeners } from "../shell/quitClient";

applyStoredAppearance();
registerHarnessAdapters();
// End-to-end tests drive chat turns, the session store, terminals and usage through
// the page; only a page that WebDriver automation controls gets those entries.
if (navigator.webdriver === true) {
  void import("../harness/testing/automation").then((m) => m.exposeHarnessToAutomation());
  void import("../sessionStore/testing/automation").then((m) => m.exposeSessionStoreToAutomation());
  void import("../terminal/testing/automation").then((m) => m.exposeTerminalToAutomation());
  void import("../providerSessions/testing/automation").then((m) => m.exposeNativeConversationsToAutomation());
  void import("../usage/testing/automation").then((m) => m.exposeUsageToAutomation());
}
// Every workspace window takes part in the quit handshake from its first script.
if (hasBridge()) installQuitListeners();

function FirstPaint({ children }: { children: React.ReactNode }) {
  useEffect(() => dismissBootSplash(), []);
  return <>{children}</>;
}

createRoot(document.getElementById("root")!).render(
  <FirstPaint>
    <App page="main" />
  </FirstPaint>,
);
