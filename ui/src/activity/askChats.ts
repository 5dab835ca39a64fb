// The Ask chats: the list kept in local storage (read once per stored text,
// its subscribers told after each write), the prune that keeps at most one
// empty chat, the picker's entries, and the instructions every turn of an
// Ask chat carries.

import { offsetText } from "./read";

const ASK_KEY = "orvex.activityAsk.v1";
const ASK_LIMIT = 200;

export interface AskChatList {
  ids: string[];
  lastOpenId: string | null;
}

const EMPTY: AskChatList = { ids: [], lastOpenId: null };

export function parseAskList(text: string | null): AskChatList {
  try {
    const raw = JSON.parse(text ?? "null") as unknown;
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) return EMPTY;
    const r = raw as Record<string, unknown>;
    if (!Array.isArray(r.ids)) return EMPTY;
    const ids = [...new Set(r.ids.filter((id): id is string => typeof id === "string" && id.length >= 1 && id.length <= 200))].slice(-ASK_LIMIT);
    const last = typeof r.lastOpenId === "string" && ids.includes(r.lastOpenId) ? r.lastOpenId : null;
    return { ids, lastOpenId: last };
  } catch {
    return EMPTY;
  }
}

/** The ids kept against what is known of each session (whether it has a turn): unknown ones go, and all empty ones but the last. */
export function pruneAskIds(list: AskChatList, hasTurn: ReadonlyMap<string, boolean>): AskChatList {
  const known = list.ids.filter((id) => hasTurn.has(id));
  const empty = known.filter((id) => !hasTurn.get(id));
  const lastEmpty = empty[empty.length - 1];
  const ids = known.filter((id) => hasTurn.get(id) || id === lastEmpty);
  return { ids, lastOpenId: list.lastOpenId && ids.includes(list.lastOpenId) ? list.lastOpenId : null };
}

export function createAskChatList(storage: () => Pick<Storage, "getItem" | "setItem"> = () => localStorage) {
  let cache: { text: string | null; list: AskChatList } | null = null;
  const listeners = new Set<() => void>();

  function get(): AskChatList {
    let text: string | null = null;
    try {
      text = storage().getItem(ASK_KEY);
    } catch {
      return EMPTY;
    }
    if (!cache || cache.text !== text) cache = { text, list: parseAskList(text) };
    return cache.list;
  }

  function write(list: AskChatList): boolean {
    try {
      storage().setItem(ASK_KEY, JSON.stringify(list));
    } catch {
      return false;
    }
    cache = null;
    for (const l of [...listeners]) l();
    return true;
  }

  return {
    get,
    has: (id: string) => get().ids.includes(id),
    add(id: string): void {
      const list = get();
      if (!list.ids.includes(id)) write({ ...list, ids: [...list.ids, id].slice(-ASK_LIMIT) });
    },
    remove(id: string): void {
      const list = get();
      if (list.ids.includes(id)) write({ ids: list.ids.filter((x) => x !== id), lastOpenId: list.lastOpenId === id ? null : list.lastOpenId });
    },
    setLastOpen(id: string): void {
      const list = get();
      if (list.ids.includes(id) && list.lastOpenId !== id) write({ ...list, lastOpenId: id });
    },
    prune(hasTurn: ReadonlyMap<string, boolean>): void {
      const list = get();
      const next = pruneAskIds(list, hasTurn);
      if (next.ids.length !== list.ids.length || next.lastOpenId !== list.lastOpenId) write(next);
    },
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export type AskChats = ReturnType<typeof createAskChatList>;

/** The window's one list of Ask chats. */
export const askChatList = createAskChatList();

// ---- picker --------------------------------------------------------------------------------

export interface AskEntry {
  id: string;
  title: string;
  updatedAt: number;
  label: string;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function askEntryLabel(title: string, updatedAt: number): string {
  const d = new Date(updatedAt);
  const day = `${d.getDate()} ${MONTHS[d.getMonth()]}`;
  return !title || title === "New chat" ? `Ask · ${day}` : `${title} · ${day}`;
}

/** One entry per Ask id: the saved session's title and time, else the open one's title and now; newest first. */
export function askEntries(
  ids: readonly string[],
  saved: ReadonlyMap<string, { title: string; updatedAt: number }>,
  open: ReadonlyMap<string, { title: string }>,
  now: number,
): AskEntry[] {
  const out: AskEntry[] = [];
  for (const id of ids) {
    const s = saved.get(id);
    const o = open.get(id);
    if (!s && !o) continue;
    const title = s?.title ?? o?.title ?? "";
    const updatedAt = s?.updatedAt ?? now;
    out.push({ id, title, updatedAt, label: askEntryLabel(title, updatedAt) });
  }
  return out.sort((a, b) => b.updatedAt - a.updatedAt);
}

// ---- instructions ------------------------------------------------------------------------

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const two = (n: number) => String(n).padStart(2, "0");

/** The block every Ask turn carries; `cli` is the app client's command prefix. */
export function askInstructions(cli: string, now: number, tz: number): string {
  const d = new Date(now + tz * 60_000);
  const local = `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}`;
  const example = JSON.stringify({ start: "YYYY-MM-DD", end: "YYYY-MM-DD", include: ["notes", "apps"] });
  return [
    "<orvex_activity>",
    "You answer questions about the user's own activity (their coding prompts, apps, websites, meetings and phone screen time).",
    `Now: ${WEEKDAYS[d.getUTCDay()]} ${local} (UTC${offsetText(tz)}). All times are local to the user.`,
    'Resolve relative dates yourself: "7 October" means the most recent 7 October that is not after today; "last week" means the previous Monday to Sunday; "yesterday" is the day before today.',
    // The app client takes its input after --json; a bare JSON argument is refused.
    `Read data with: ${cli} activity.read --json '${example}'`,
    "start and end are local dates (YYYY-MM-DD or YYYY-MM-DDTHH:mm) or ISO 8601 with offset; a date-only end covers that whole day; at most 32 days per call, so split longer questions.",
    "include is optional and may list: notes, events, apps, sites, meetings, phone. Ranges over 3 days omit events unless you list them.",
    "Answer from the returned data only. If data is missing (no notes, ActivityWatch off, phone unavailable), say so plainly instead of guessing.",
    "Websites are domains only. This chat can only read activity; it cannot change anything.",
    "</orvex_activity>",
  ].join("\n");
}
