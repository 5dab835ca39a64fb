// What the phone bridge of this window acts through: the window's sessions,
// the root's session actions and the session store.

import { returnToChat, sendTerminalKey, terminalSnapshot } from "../claudeInteractive";
import { resumeNow, setResumeAtReset, windowTurnDriver } from "../turns";
import type { BridgeDeps } from "../mobile";
import { loadOrvoRoster } from "../orvos";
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
    orvoSession: (orvoId) => {
      const orvo = loadOrvoRoster().find((o) => o.id === orvoId);
      return orvo ? (orvo.sessionId ?? "") : null;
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
