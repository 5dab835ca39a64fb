// A window for the orvo features' tests: the real store, session actions,
// turn driver and orvo session host, holding the orvo's chat session when given.
import { createTurnDriver } from "../../turns";
import { createWorkspaceActions } from "../actions";
import { orvoSessionHostOf } from "../orvoHost";
import { createSessionActions, defaultSessionHooks } from "../sessionActions";
import { sessionHostOf } from "../../workspace";
import { newSession, type Session } from "../../workspace";
import { workspaceStoreWith } from "../../workspace/testing/store";

/** With `withDriver` false the window has no turn driver, so every prompt is refused. */
export function orvoTestWindow(chat?: Partial<Session> & { id: string }, home = "/home/u", withDriver = true) {
  // The tab shows a project chat; the orvo's chat lives in the list without a tab.
  const orvoChat = chat ? [{ ...newSession({ cwd: home }), ...chat } as Session] : [];
  const store = workspaceStoreWith([newSession({ cwd: "/p", id: "project-chat" }), ...orvoChat], "/p");
  const sessions = createSessionActions(store, createWorkspaceActions(store), { ...defaultSessionHooks, listChanged() {} });
  const driver = createTurnDriver(sessionHostOf(store), { setDockBadge: () => undefined });
  const replies: { id: string; title: string }[] = [];
  const host = orvoSessionHostOf({ store, sessions, home, driver: () => (withDriver ? driver : null), noteReply: (id, title) => void replies.push({ id, title }) });
  return { store, sessions, driver, host, replies, session: (id: string) => store.get().sessions.find((s) => s.id === id) };
}
