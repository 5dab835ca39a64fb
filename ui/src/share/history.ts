// The share history as the panel reads it: items checked one by one, the
// filters, the search, rows (a group sent together is one row) in day
// sections, and the small texts the panel shows.

export type ShareDirection = "in" | "out";
export type ShareKind = "text" | "link" | "clipboard" | "file";

export interface ShareItem {
  id: string;
  direction: ShareDirection;
  kind: ShareKind;
  at: number;
  status: "queued" | "done";
  text?: string;
  name?: string;
  size?: number;
  mimeType?: string;
  path?: string;
  device?: string;
  groupId?: string;
  pinned?: true;
  saved?: true;
}

export interface ShareList {
  items: ShareItem[];
  phones: number;
  limit: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" ? v : undefined);

function parseItem(raw: unknown): ShareItem | null {
  if (!isObject(raw)) return null;
  const { id, direction, kind, at, status } = raw;
  if (typeof id !== "string" || !id) return null;
  if (direction !== "in" && direction !== "out") return null;
  if (kind !== "text" && kind !== "link" && kind !== "clipboard" && kind !== "file") return null;
  if (typeof at !== "number" || !Number.isFinite(at)) return null;
  if (status !== "queued" && status !== "done") return null;
  const item: ShareItem = { id, direction, kind, at, status };
  for (const key of ["text", "name", "mimeType", "path", "device"] as const) {
    const value = str(raw[key]);
    if (value !== undefined) item[key] = value;
  }
  if (typeof raw.size === "number" && Number.isFinite(raw.size) && raw.size >= 0) item.size = raw.size;
  if (typeof raw.groupId === "string" && raw.groupId) item.groupId = raw.groupId;
  if (raw.pinned === true) item.pinned = true;
  if (raw.saved === true) item.saved = true;
  if (kind === "file" ? item.name === undefined : item.text === undefined) return null;
  return item;
}

const positiveWhole = (v: unknown, fallback: number) => (typeof v === "number" && v > 0 ? Math.floor(v) : fallback);

/** The answer of `mobile_share_list`, unreadable items dropped. */
export function parseShareList(raw: unknown): ShareList {
  const o = isObject(raw) ? raw : {};
  const items = (Array.isArray(o.items) ? o.items : []).map(parseItem).filter((i): i is ShareItem => i !== null);
  return { items, phones: positiveWhole(o.phones, 0), limit: positiveWhole(o.limit, 100) };
}

const IMAGE_EXTS = [".png", ".jpg", ".jpeg", ".gif", ".webp", ".avif", ".bmp", ".ico"];
const VIDEO_EXTS = [".mp4", ".m4v", ".mov", ".webm", ".ogv", ".avi", ".mkv", ".mpg", ".mpeg", ".3gp", ".3g2"];
const endsWithAny = (name: string, exts: string[]) => exts.some((e) => name.toLowerCase().endsWith(e));

export const isPicture = (item: ShareItem) => item.kind === "file" && !!item.path && endsWithAny(item.path, IMAGE_EXTS);
/** A video the webview can try to play in place: a file with a path and a video extension. */
export const isVideo = (item: ShareItem) => item.kind === "file" && !!item.path && endsWithAny(item.path, VIDEO_EXTS);
export const isMedia = (item: ShareItem) =>
  item.kind === "file" && (endsWithAny(item.path ?? item.name ?? "", IMAGE_EXTS) || endsWithAny(item.path ?? item.name ?? "", VIDEO_EXTS));

export type ShareFilter = "all" | "media" | "files" | "links" | "text" | "saved";
export const FILTER_NAMES: Record<ShareFilter, string> = { all: "All", media: "Media", files: "Files", links: "Links", text: "Text", saved: "Saved" };

export function matchesFilter(item: ShareItem, filter: ShareFilter): boolean {
  switch (filter) {
    case "all":
      return true;
    case "media":
      return isMedia(item);
    case "files":
      return item.kind === "file" && !isMedia(item);
    case "links":
      return item.kind === "link";
    case "text":
      return item.kind === "text" || item.kind === "clipboard";
    case "saved":
      return !!item.saved;
  }
}

export function matchesSearch(item: ShareItem, query: string): boolean {
  const parts = query.toLowerCase().split(/\s+/).filter(Boolean);
  const haystack = `${item.text ?? ""} ${item.name ?? ""}`.toLowerCase();
  return parts.every((p) => haystack.includes(p));
}

export interface ShareRow {
  key: string;
  items: ShareItem[];
}
export interface ShareSection {
  label: string;
  rows: ShareRow[];
}

const dayKey = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
};

export function dayLabel(t: number, now = Date.now()): string {
  if (dayKey(t) === dayKey(now)) return "Today";
  if (dayKey(t) === dayKey(now - 86_400_000)) return "Yesterday";
  const d = new Date(t);
  const sameYear = d.getFullYear() === new Date(now).getFullYear();
  return d.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short", ...(sameYear ? {} : { year: "numeric" }) });
}

/** Oldest first; a group is one row at its first item's place; rows in day sections. */
export function shareSections(items: readonly ShareItem[], now = Date.now()): ShareSection[] {
  const sorted = [...items].sort((a, b) => a.at - b.at);
  const rows: ShareRow[] = [];
  const groups = new Map<string, ShareRow>();
  for (const item of sorted) {
    const group = item.groupId ? groups.get(item.groupId) : undefined;
    if (group) {
      group.items.push(item);
      continue;
    }
    const row = { key: item.groupId ?? item.id, items: [item] };
    if (item.groupId) groups.set(item.groupId, row);
    rows.push(row);
  }
  const sections: ShareSection[] = [];
  for (const row of rows) {
    const label = dayLabel(row.items[0].at, now);
    const last = sections[sections.length - 1];
    if (last && last.label === label) last.rows.push(row);
    else sections.push({ label, rows: [row] });
  }
  return sections;
}

/** Items neither pinned nor saved, against the limit ("70 / 100"). */
export const counted = (items: readonly ShareItem[]) => items.filter((i) => !i.pinned && !i.saved).length;

/** The composer's link rule (any letter case): "Open there" is offered. */
export const looksLikeWebLink = (text: string) => /^https?:\/\/\S+$/i.test(text.trim());

/** Pin or Save a row: true unless some item of the row has it already. */
export const nextFlag = (items: readonly ShareItem[], flag: "pinned" | "saved") => !items.some((i) => i[flag]);

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB"];
  let value = bytes;
  let unit = -1;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

/** The row's texts, then one line per file, for notes and tasks. */
export function rowContent(items: readonly ShareItem[]): string {
  const texts = items.filter((i) => i.kind !== "file" && i.text).map((i) => i.text as string);
  const files = items.filter((i) => i.kind === "file").map((i) => `- ${i.name ?? "file"}${i.path ? `: \`${i.path}\`` : ""}`);
  return [texts.join("\n\n"), files.join("\n")].filter(Boolean).join("\n\n");
}

/** A text shown folded ("Show more"): over 700 characters or over 12 lines. */
export const isLongText = (text: string) => text.length > 700 || text.split("\n").length > 12;

/** The trimmed link when the row is one link and nothing else. */
export const singleLinkOf = (items: readonly ShareItem[]): string | null =>
  items.length === 1 && items[0].kind === "link" && items[0].text ? items[0].text.trim() : null;

export type RowMenuAction = "open-default" | "open-orvex" | "copy-link" | "copy" | "note" | "task" | "open-phone" | "pin" | "save" | "remove";
export type RowMenuEntry = { kind: "item"; id: RowMenuAction; label: string; danger?: boolean } | { kind: "sep" };

/**
 * A row's context menu: the link's three ways first (the web link clicked, or the
 * row's one link), then copying, notes and tasks, sending the link again to open on
 * the phone, pinning, saving and removing.
 */
export function rowMenu(items: readonly ShareItem[], options: { link: string | null; paired: boolean; notesOn: boolean }): RowMenuEntry[] {
  const item = (id: RowMenuAction, label: string, danger?: boolean): RowMenuEntry => ({ kind: "item", id, label, ...(danger ? { danger } : {}) });
  const single = singleLinkOf(items);
  const link = options.link ?? single;
  const hasText = items.some((i) => i.kind !== "file" && i.text);
  const hasPicture = items.some(isPicture);
  const content = rowContent(items) !== "";
  const out: RowMenuEntry[] = [];
  if (link) out.push(item("open-default", "Open in default browser"), item("open-orvex", "Open in Orvex browser"), item("copy-link", "Copy link"), { kind: "sep" });
  if (!single) out.push(item("copy", !hasText && hasPicture ? "Copy picture" : "Copy"));
  if (options.notesOn && content) out.push(item("note", "Add to notes"));
  if (content) out.push(item("task", "Add task"));
  if (single && options.paired) out.push(item("open-phone", "Open on phone"));
  out.push(item("pin", nextFlag(items, "pinned") ? "Pin" : "Unpin"), item("save", nextFlag(items, "saved") ? "Save" : "Unsave"), { kind: "sep" }, item("remove", "Remove from history", true));
  return out;
}

export const fileNameOf = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);

// --- the phone's file listing ------------------------------------------------

export interface PhoneFileItem {
  name: string;
  path: string;
  dir: boolean;
  size: number;
  modified: number;
}
export interface PhoneListing {
  path: string;
  parent?: string;
  label: string;
  total: number;
  items: PhoneFileItem[];
}

/** A listing the phone sent (also as JSON text), or null when it can't be read. */
export function parsePhoneListing(value: unknown): PhoneListing | null {
  let v = value;
  if (typeof v === "string") {
    try {
      v = JSON.parse(v);
    } catch {
      return null;
    }
  }
  if (!isObject(v) || typeof v.path !== "string" || !Array.isArray(v.items)) return null;
  const items: PhoneFileItem[] = [];
  for (const raw of v.items) {
    if (!isObject(raw) || typeof raw.name !== "string" || typeof raw.path !== "string") continue;
    items.push({
      name: raw.name,
      path: raw.path,
      dir: raw.dir === true,
      size: typeof raw.size === "number" ? raw.size : 0,
      modified: typeof raw.modified === "number" ? raw.modified : 0,
    });
  }
  const root = typeof v.root === "string" ? v.root : "";
  const relative = root && v.path.startsWith(root) ? v.path.slice(root.length) : v.path;
  const trimmed = relative.replace(/^\/+/, "");
  const label = trimmed ? `Phone / ${trimmed.split("/").join(" / ")}` : "Phone";
  const parent = typeof v.parent === "string" && v.parent ? v.parent : undefined;
  const total = typeof v.total === "number" ? v.total : items.length;
  return { path: v.path, parent, label, total, items };
}
