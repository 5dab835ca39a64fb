// The workspace's side of the Session Manager's Todo drafts: reading a
// conversation (live, else stored), saving and erasing a draft with its
// change shown at once and undone on failure, opening it in the window and
// sending its prompt through the turn driver.

import { newSession, type Session } from "../workspace";
import { createSessionManagerTodos, isUnsentDraftSession, sessionBoard, TODO_MESSAGES, type BoardStatus, type SessionManagerTodos, type TodoHost } from "../sessionManager";
import type { SessionManagerService } from "../appRequests";
import { windowTurnDriver, type TurnIntent } from "../turns";
import { loadSession as loadStoredSession, writeSession } from "./services";
import type { RootBase } from "./featureWiring";

export const TODO_STARTED = "This session has already started";
export const TODO_BUSY = "Session is being changed; try again";
export const TODO_NOT_SAVED = "The Todo could not be saved";
const TURN_INTENTS: readonly TurnIntent[] = ["default", "plan", "build", "orchestrate"];

export function createTodoHost(root: Pick<RootBase, "store" | "sessions">): TodoHost {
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

const windowTodos = new WeakMap<RootBase["store"], { host: TodoHost; todos: SessionManagerTodos }>();

function todosOf(root: RootBase) {
  let made = windowTodos.get(root.store);
  if (!made) {
    const host = createTodoHost(root);
    made = { host, todos: createSessionManagerTodos(host, sessionBoard()) };
    windowTodos.set(root.store, made);
  }
  return made;
}

/**
 * The window's Todo operations, for the board's actions and the agents'
 * Session Manager requests: one set per window, so a Todo's writes and starts
 * from either side run one after another.
 */
export const createWindowTodos = (root: RootBase): SessionManagerTodos => todosOf(root).todos;

/** The window's Session Manager as the agents' app requests use it. */
export function createAppSessionManager(root: RootBase): SessionManagerService {
  const { host, todos } = todosOf(root);
  return {
    list: (f) => todos.list({ ...(f.status ? { status: f.status as BoardStatus } : {}), projectCwd: f.projectCwd, ...(f.query ? { query: f.query } : {}) }),
    async read(id) {
      const s = await host.read(id);
      if (!s) throw new Error(TODO_MESSAGES.notFound);
      // A started session is no longer a Todo; what is read of it guards its
      // project for a repeated start or the removal of its board card.
      if (!isUnsentDraftSession(s)) return { id, title: s.title, cwd: s.cwd, harness: s.harness, model: s.model, started: true };
      return todos.read(id);
    },
    write: ({ id, edit, title, launch, expectedRevision }) =>
      todos.write(id, launch, { edit, ...(title !== undefined ? { title } : {}), ...(typeof expectedRevision === "string" ? { expectedRevision } : {}) }),
    start: (id) => todos.start(id, true),
    delete: (id) => todos.delete(id),
    remove: (id, runId) => todos.remove(id, runId),
    clear: async (status, projectCwd) => (await todos.clear(status as BoardStatus, projectCwd)).removed,
  };
}
