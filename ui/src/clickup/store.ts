// The window's one ClickUp task store, shared by the ClickUp page and the
// agents' ClickUp actions: per-list caches of the list record, its members
// and its tasks (at most five pages), the pause after a rate limit, the
// lists ClickUp refused writes to, the tasks created here and the flag that
// the user must connect again.

import { ClickupError, clickupClient, type ClickupClient, type ClickupList, type ClickupTask, type ClickupUser } from "./client";

export const MAX_PAGES = 5;
export const META_TTL_MS = 10 * 60_000;

export type ListLoad = { state: "idle" } | { state: "loading" } | { state: "ready" } | { state: "error"; error: ClickupError };

export interface ClickupListState {
  tasks: ClickupTask[];
  load: ListLoad;
  includeClosed: boolean;
  meta: ClickupList | null;
  metaAt: number;
  members: ClickupUser[];
}

export interface ClickupStoreState {
  lists: Record<string, ClickupListState>;
  savingTaskIds: string[];
  retryAt: number;
  readOnlyLists: string[];
  createdIds: string[];
  needsConnect: boolean;
}

export const EMPTY_LIST: ClickupListState = { tasks: [], load: { state: "idle" }, includeClosed: false, meta: null, metaAt: 0, members: [] };

const newer = (held: ClickupTask, arrived: ClickupTask) => (arrived.dateUpdated >= held.dateUpdated ? arrived : held);

/** Held tasks in order, each replaced by its fetched version unless older; new ones appended. */
export function mergeTasks(held: ClickupTask[], fetched: ClickupTask[]): ClickupTask[] {
  const byId = new Map(fetched.map((t) => [t.id, t]));
  const heldIds = new Set(held.map((t) => t.id));
  return [...held.map((t) => (byId.has(t.id) ? newer(t, byId.get(t.id)!) : t)), ...fetched.filter((t) => !heldIds.has(t.id))];
}

export function createClickupStore(client: ClickupClient = clickupClient, now: () => number = Date.now) {
  let state: ClickupStoreState = { lists: {}, savingTaskIds: [], retryAt: 0, readOnlyLists: [], createdIds: [], needsConnect: false };
  const listeners = new Set<() => void>();
  const tokens = new Map<string, number>();
  const metaLoads = new Map<string, Promise<ClickupListState>>();

  const set = (next: Partial<ClickupStoreState>) => {
    state = { ...state, ...next };
    for (const l of listeners) l();
  };
  const listOf = (id: string) => state.lists[id] ?? EMPTY_LIST;
  const setList = (id: string, change: Partial<ClickupListState>) => set({ lists: { ...state.lists, [id]: { ...listOf(id), ...change } } });
  const paused = () => now() < state.retryAt;
  const pauseError = () => new ClickupError("rateLimited", undefined, Math.max(1, Math.ceil((state.retryAt - now()) / 1000)));

  /** Every failure inside the store passes here: pauses, connect flag. */
  const noteError = (error: unknown): ClickupError => {
    const e = error instanceof ClickupError ? error : new ClickupError("network");
    if (e.kind === "rateLimited") set({ retryAt: now() + (e.retryAfterSeconds ?? 60) * 1000 });
    if (e.kind === "auth" || e.kind === "notConnected") set({ needsConnect: true });
    return e;
  };

  const upsertTask = (task: ClickupTask) => {
    const held = listOf(task.listId).tasks;
    const i = held.findIndex((t) => t.id === task.id);
    const tasks = i < 0 ? [task, ...held] : held.map((t, j) => (j === i ? newer(t, task) : t));
    setList(task.listId, { tasks });
  };

  const store = {
    getSnapshot: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    listState: listOf,
    upsertTask,

    async refresh(listId: string, options: { force?: boolean; includeClosed?: boolean } = {}): Promise<void> {
      const held = listOf(listId);
      const includeClosed = options.includeClosed ?? held.includeClosed;
      if (paused() || held.load.state === "loading") return;
      const same = includeClosed === held.includeClosed;
      if (!options.force && same && held.load.state === "ready") return;
      const token = (tokens.get(listId) ?? 0) + 1;
      tokens.set(listId, token);
      const started = now();
      setList(listId, { load: { state: "loading" }, includeClosed, ...(same ? {} : { tasks: [] }) });
      try {
        const fetched: ClickupTask[] = [];
        for (let page = 0; page < MAX_PAGES; page++) {
          const result = await client.tasks(listId, page, includeClosed);
          fetched.push(...result.tasks);
          if (result.lastPage) break;
        }
        if (tokens.get(listId) !== token) return;
        const ids = new Set(fetched.map((t) => t.id));
        const kept = listOf(listId).tasks.filter((t) => ids.has(t.id) || t.dateUpdated > started);
        setList(listId, { tasks: mergeTasks(kept, fetched), load: { state: "ready" } });
      } catch (error) {
        if (tokens.get(listId) !== token) return;
        setList(listId, { load: { state: "error", error: noteError(error) } });
      }
    },

    loadMeta(listId: string): Promise<ClickupListState> {
      const held = listOf(listId);
      if (held.meta && now() - held.metaAt < META_TTL_MS) return Promise.resolve(held);
      const pending = metaLoads.get(listId);
      if (pending) return pending;
      if (paused()) return Promise.resolve(held);
      const load = (async () => {
        try {
          const meta = await client.list(listId);
          let members = listOf(listId).members;
          try {
            members = await client.members(listId);
          } catch (error) {
            noteError(error);
          }
          setList(listId, { meta, members, metaAt: now() });
        } catch (error) {
          noteError(error);
        } finally {
          metaLoads.delete(listId);
        }
        return listOf(listId);
      })();
      metaLoads.set(listId, load);
      return load;
    },

    async createTask(listId: string, input: Record<string, unknown>): Promise<ClickupTask> {
      if (paused()) throw pauseError();
      try {
        const created = await client.createTask(listId, input);
        const task = { ...created, listId: created.listId || listId };
        upsertTask(task);
        set({ createdIds: [task.id, ...state.createdIds.filter((id) => id !== task.id)] });
        return task;
      } catch (error) {
        const e = noteError(error);
        if (e.kind === "forbidden" && !state.readOnlyLists.includes(listId)) set({ readOnlyLists: [...state.readOnlyLists, listId] });
        throw e;
      }
    },

    async updateTask(taskId: string, listId: string, input: Record<string, unknown>): Promise<ClickupTask | null> {
      if (state.savingTaskIds.includes(taskId)) return null;
      if (paused()) throw pauseError();
      set({ savingTaskIds: [...state.savingTaskIds, taskId] });
      try {
        const updated = await client.updateTask(taskId, input);
        const task = { ...updated, listId: updated.listId || listId };
        upsertTask(task);
        return task;
      } catch (error) {
        const e = noteError(error);
        if (e.kind === "forbidden" && !state.readOnlyLists.includes(listId)) set({ readOnlyLists: [...state.readOnlyLists, listId] });
        throw e;
      } finally {
        set({ savingTaskIds: state.savingTaskIds.filter((id) => id !== taskId) });
      }
    },

    clear() {
      for (const id of tokens.keys()) tokens.set(id, (tokens.get(id) ?? 0) + 1);
      metaLoads.clear();
      set({ lists: {}, savingTaskIds: [], retryAt: 0, createdIds: [], needsConnect: false });
    },
    setNeedsConnect: (needsConnect: boolean) => set({ needsConnect }),
    client,
  };
  return store;
}

export type ClickupStore = ReturnType<typeof createClickupStore>;

/** The window's store. */
export const clickupStore: ClickupStore = createClickupStore();
