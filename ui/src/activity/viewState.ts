// The Activity view's state: the view memory (anchor, scope, log filter and
// mode, kept for the life of the window), the period's three data sets
// loaded under a request number so late replies of an older range are
// dropped, the live period's listeners and timers, the notes agent's status
// and the period summary. Views read it and call its actions.

import { activityClient, type ActivityClient, type ActivityList, type ActivitySummary, type NotesAgentStatus, type PhoneSummary, type Range, type WatchSummary } from "./client";
import { readFolded, readSources, toggleSource, writeFolded, writeSources, type Folded, type SectionId, type SourceId } from "./model";
import { isLive, periodKey, periodRange, shiftAnchor, summaryLabel, type Scope } from "./periods";

export const RELOAD_WAIT_MS = 250;
export const WATCH_RELOAD_DAY_MS = 60_000;
export const WATCH_RELOAD_LONG_MS = 600_000;
/** The longest wait a timer takes (a month's end may lie further off). */
const MAX_TIMER_MS = 2_147_483_647;

export interface Loaded<T> {
  data: T | null;
  loading: boolean;
  error: string | null;
}

const loading = <T>(): Loaded<T> => ({ data: null, loading: true, error: null });

export interface ViewMemory {
  anchor: number;
  scope: Scope;
  filter: "all" | "notes";
  mode: "activity" | "ask";
}

export interface SummaryState {
  key: string | null;
  summary: ActivitySummary | null;
  loading: boolean;
  running: boolean;
  error: string | null;
}

export interface ActivityViewState extends ViewMemory {
  range: Range;
  live: boolean;
  list: Loaded<ActivityList>;
  watch: Loaded<WatchSummary>;
  phone: Loaded<PhoneSummary>;
  status: NotesAgentStatus | null;
  sources: SourceId[];
  folded: Folded;
  summary: SummaryState;
}

const message = (e: unknown): string => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e));

export interface ViewStateDeps {
  client?: ActivityClient;
  now?: () => number;
  /** Timers, replaceable in tests that drive time. */
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (id: unknown) => void;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (id: unknown) => void;
}

export function createActivityViewState(deps: ViewStateDeps = {}) {
  const client = deps.client ?? activityClient;
  const now = deps.now ?? Date.now;
  const later = deps.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
  const cancel = deps.clearTimeout ?? ((id) => clearTimeout(id as ReturnType<typeof setTimeout>));
  const every = deps.setInterval ?? ((fn, ms) => setInterval(fn, ms));
  const stopEvery = deps.clearInterval ?? ((id) => clearInterval(id as ReturnType<typeof setInterval>));

  const memory: ViewMemory = { anchor: now(), scope: "day", filter: "all", mode: "activity" };
  const range = periodRange(memory.scope, memory.anchor);
  let state: ActivityViewState = {
    ...memory,
    range,
    live: isLive(range, now()),
    list: loading(),
    watch: loading(),
    phone: loading(),
    status: null,
    sources: readSources(),
    folded: readFolded(),
    summary: { key: null, summary: null, loading: false, running: false, error: null },
  };
  const listeners = new Set<() => void>();
  const set = (patch: Partial<ActivityViewState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  let request = 0;
  let summaryRequest = 0;
  let shown = false;
  let liveStops: (() => void)[] = [];

  const phoneOn = () => state.sources.includes("phone");

  function loadList(n: number) {
    set({ list: { ...state.list, loading: true } });
    client.list(state.range).then(
      (data) => n === request && set({ list: { data, loading: false, error: null } }),
      (e) => n === request && set({ list: { ...state.list, loading: false, error: message(e) } }),
    );
  }
  function loadWatch(n: number) {
    set({ watch: { ...state.watch, loading: true } });
    client.watchSummary(state.range).then(
      (data) => n === request && set({ watch: { data, loading: false, error: null } }),
      (e) => n === request && set({ watch: { ...state.watch, loading: false, error: message(e) } }),
    );
  }
  function loadPhone(n: number) {
    set({ phone: { ...state.phone, loading: true } });
    client.phoneSummary(state.range).then(
      (data) => n === request && set({ phone: { data, loading: false, error: null } }),
      (e) => n === request && set({ phone: { data: null, loading: false, error: message(e) } }),
    );
  }

  function loadSummary() {
    const key = periodKey(state.scope, state.anchor);
    if (key === state.summary.key) return;
    const n = ++summaryRequest;
    set({ summary: { key, summary: null, loading: key !== null, running: false, error: null } });
    if (key === null) return;
    client.periodSummary(key).then(
      (summary) => n === summaryRequest && set({ summary: { ...state.summary, summary: summary ?? null, loading: false } }),
      (e) => n === summaryRequest && set({ summary: { ...state.summary, loading: false, error: message(e) } }),
    );
  }

  function stopLive() {
    for (const stop of liveStops) stop();
    liveStops = [];
  }

  function startLive() {
    stopLive();
    if (!shown || !state.live) return;
    let timer: unknown = null;
    const stopChanged = client.onChanged(() => {
      if (timer !== null) cancel(timer);
      timer = later(() => {
        timer = null;
        loadList(request);
        if (phoneOn()) loadPhone(request);
      }, RELOAD_WAIT_MS);
    });
    const stopStatus = client.onAgentStatus((status) => set({ status }));
    const interval = every(() => loadWatch(request), state.scope === "day" ? WATCH_RELOAD_DAY_MS : WATCH_RELOAD_LONG_MS);
    // When the period ends while shown it is a past one: no more reloads.
    const untilEnd = state.range.end - now();
    const ending = untilEnd < MAX_TIMER_MS ? later(() => {
      stopLive();
      set({ live: false });
    }, untilEnd) : null;
    liveStops = [
      stopChanged,
      stopStatus,
      () => {
        if (timer !== null) cancel(timer);
        if (ending !== null) cancel(ending);
        stopEvery(interval);
      },
    ];
  }

  /** A new range: a new request number, everything back to loading, the three calls. */
  function loadRange() {
    const n = ++request;
    const r = periodRange(state.scope, state.anchor);
    set({ range: r, live: isLive(r, now()), list: loading(), watch: loading(), phone: loading() });
    loadList(n);
    loadWatch(n);
    if (phoneOn()) loadPhone(n);
    loadSummary();
    startLive();
  }

  function moveTo(patch: Partial<ViewMemory>) {
    const before = periodRange(state.scope, state.anchor);
    set(patch);
    const after = periodRange(state.scope, state.anchor);
    if (after.start !== before.start || after.end !== before.end) loadRange();
  }

  return {
    get: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    /** The view is shown: loads its period and reads the agent's status once. */
    show() {
      if (shown) return;
      shown = true;
      loadRange();
      client.agentStatus().then(
        (status) => set({ status }),
        () => console.warn("activity: status failed"),
      );
    },
    /** The view closed: its listeners and timers go; the memory stays. */
    hide() {
      shown = false;
      stopLive();
    },
    setScope: (scope: Scope) => moveTo({ scope }),
    setAnchor: (anchor: number) => moveTo({ anchor }),
    step: (by: -1 | 1) => moveTo({ anchor: shiftAnchor(state.scope, state.anchor, by) }),
    today: () => moveTo({ anchor: now() }),
    /** Opens one day of the chart in the Day scope with a log filter. */
    openDay: (day: number, filter: "all" | "notes") => moveTo({ scope: "day", anchor: day, filter }),
    setFilter: (filter: "all" | "notes") => set({ filter }),
    setMode: (mode: "activity" | "ask") => set({ mode }),
    refresh() {
      loadList(request);
      loadWatch(request);
      if (phoneOn()) loadPhone(request);
    },
    toggleSource(id: SourceId) {
      const next = toggleSource(state.sources, id);
      const phoneWasOn = phoneOn();
      writeSources(next);
      set({ sources: next });
      if (!phoneWasOn && phoneOn()) loadPhone(request);
    },
    fold(id: SectionId) {
      const folded = { ...state.folded, [id]: !state.folded[id] };
      writeFolded(folded);
      set({ folded });
    },
    retryAgent() {
      client.retryAgent().then(
        (status) => set({ status }),
        () => console.warn("activity: retry failed"),
      );
    },
    /** Writes the period's summary with agy. */
    writeSummary() {
      const key = periodKey(state.scope, state.anchor);
      const label = summaryLabel(state.scope, state.anchor);
      if (!key || !label || state.summary.running) return;
      const n = summaryRequest;
      set({ summary: { ...state.summary, running: true, error: null } });
      client.summarizePeriod(key, label, state.range).then(
        (summary) => n === summaryRequest && set({ summary: { ...state.summary, summary, running: false } }),
        (e) => n === summaryRequest && set({ summary: { ...state.summary, running: false, error: message(e) } }),
      );
    },
  };
}

export type ActivityViewModel = ReturnType<typeof createActivityViewState>;
