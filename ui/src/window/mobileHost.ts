// What the phone bridge of this window acts through: the window's sessions,
// the root's session actions and the session store.

import { returnToChat, sendTerminalKey, terminalSnapshot } from "../claudeInteractive";
import { resumeNow, setResumeAtReset, windowTurnDriver } from "../turns";
import type { BridgeDeps } from "../mobile";
import { findOrvo, openOrvoSession, orvoSessionHost } from "../orvos";
import { sessionHostOf, type RootActions } from "../workspace";
import { writeSession } from "./services";

export function mobileBridgeDeps(root: RootActions): BridgeDeps {
  const store = root.store;
  return {
    sessions: () => store.get().sessions,
    loadSession: (id) => root.sessions.loadSession(id),
    addSession: (session) => root.sessions.showNewSession(session),
    updateSession: (id, change) => sessionHostOf(store).updateSession(id, change),
    async saveSession(id) {
      const session = store.get().sessions.find((s) => s.id === id);
      if (session) await writeSession(session);
    },
    async orvoSession(orvoId) {
      const host = orvoSessionHost();
      if (!findOrvo(orvoId)) return null;
      // Without the orvo host (the window still starting) the orvo's conversation is not there yet.
      return host ? ((await openOrvoSession(orvoId, host))?.id ?? null) : "";
    },
    subscribe: (listener) => store.subscribe(listener),
    sendTerminalKey,
    terminalScreen: (id) => terminalSnapshot(id) ?? null,
    removeSession: (id, mode) => root.sessions.removeSession(id, mode, true, "cli"),
    resumeUsage: (id) => {
      const driver = windowTurnDriver();
      return !!driver && resumeNow(sessionHostOf(store), driver, id);
    },
    setResumeAtReset: (id, on) => setResumeAtReset(sessionHostOf(store), id, on),
    returnFromTerminal: returnToChat,
  };
}
