// Runs the agent tool check once, shortly after the window mounts, when the
// user asked for it at start-up.

import { useEffect } from "react";
import { prefs } from "../../lib/preferences";
import { agentToolCheck, STARTUP_CHECK_DELAY_MS } from "../../models";

export function AgentToolCheckOnStart(): null {
  useEffect(() => {
    if (!prefs.checkProvidersOnStartup.load()) return;
    const timer = setTimeout(() => void agentToolCheck.run(), STARTUP_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return null;
}
