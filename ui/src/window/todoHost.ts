// The workspace's side of the Session Manager's Todo drafts: reading a
// conversation (live, else stored), saving and erasing a draft with its
// change shown at once and undone on failure, opening it in the window and
// sending its prompt through the turn driver.

import { newSession, type Session } from "../workspace";
import { createSessionManagerTodos, isUnsentDraftSession, sessionBoard, type SessionManagerTodos, type TodoHost } from "../sessionManager";
import { windowTurnDriver, type TurnIntent } from "../turns";
import { loadSession as loadStoredSession, writeSession } from "./services";
import type { RootBase } from "./featureWiring";

export const TODO_STARTED = "This session has already started";
export const TODO_BUSY = "Session is being changed; try again";
export const TODO_NOT_SAVED = "The Todo could not be saved";
const TURN_INTENTS: readonly TurnIntent[] = ["default", "plan", "build", "orchestrate"];

export function createTodoHost(root: RootBase): TodoHost {
  const { store } = root;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const changing = new Set<string>();
  const put = (s: Session | undefined, id: string) =>
    store.set((st) => {
      const others = st.sessions.filter((x) => x.id !== id);
      return { sessions: s ? (st.sessions.some((x) => x.id === id) ? st.sessions.map((x) => (x.id === id ? s : x)) : [...others, s]) : others };
    });

  /** Runs a change of one Todo: refused when it started or another change runs; undone when it fails. */
  async function change(s: Session, apply: () => Promise<void>): Promise<void> {
    const now = live(s.id);
    if (now && !isUnsentDraftSession(now)) throw new Error(TODO_STARTED);
    if (changing.has(s.id)) throw new Error(TODO_BUSY);
    changing.add(s.id);
    try {
      await apply();
    } catch (e) {
      put(now, s.id);
      throw e;
    } finally {
      changing.delete(s.id);
    }
  }

  return {
    read: async (id) => live(id) ?? (await loadStoredSession(id)),
    save: (s) =>
      change(s, async () => {
        put(s, s.id);
        if (!(await writeSession(s))) throw new Error(TODO_NOT_SAVED);
      }),
    erase: (s) =>
      change(s, async () => {
        if (!(await root.sessions.removeSession(s.id, "delete", true, "cli"))) throw new Error(TODO_BUSY);
      }),
    async open(id) {
      await root.sessions.openSession(id);
      return live(id) ?? null;
    },
    // The draft block already carries the request id; the driver takes the block and the intent.
    submit: (id, text, attachments, options) => {
      const intent = TURN_INTENTS.find((i) => i === options.intent);
      return windowTurnDriver()?.submitTurn(id, text, attachments, { draftBlockId: options.draftBlockId, ...(intent ? { intent } : {}) }) ?? false;
    },
    newConversation: (launch, id) => newSession({ id, harness: launch.harness, cwd: launch.cwd, model: launch.model, runtimeMode: launch.runtimeMode, modelSettings: launch.modelSettings }),
  };
}

/** The window's Todo operations, for the board's actions and the agents' Session Manager requests. */
export const createWindowTodos = (root: RootBase): SessionManagerTodos => createSessionManagerTodos(createTodoHost(root), sessionBoard());
