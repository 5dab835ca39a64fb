// The session panel document: the Timeline's points, the bookmarks and the
// mark up to which the timeline was written, as the core stores it (one
// opaque text per session), with the pure edits made on it.

export type PointKind = "event" | "decision" | "found";
export const POINT_KINDS: readonly PointKind[] = ["event", "decision", "found"];

export interface TimelinePoint {
  id: string;
  kind: PointKind;
  text: string;
  at: number;
  source: "user" | "ai";
  blockId?: string;
  edited?: true;
}

export interface Bookmark {
  id: string;
  blockId: string;
  text: string;
  at: number;
  quote?: string;
}

export interface PanelDocument {
  version: 1;
  points: TimelinePoint[];
  bookmarks: Bookmark[];
  after?: string;
}

export const MAX_POINTS = 800;
export const MAX_BOOKMARKS = 300;
export const POINT_TEXT_LIMIT = 400;
export const QUOTE_LIMIT = 2_000;

export const emptyDocument = (): PanelDocument => ({ version: 1, points: [], bookmarks: [] });

/** Whitespace runs collapsed to one space, trimmed, cut to `limit` code points. */
export function cleanText(value: string, limit: number): string {
  const flat = value.replace(/\s+/g, " ").trim();
  const chars = [...flat];
  return chars.length > limit ? chars.slice(0, limit).join("").trim() : flat;
}

const text = (v: unknown): v is string => typeof v === "string";
const time = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function readPoint(raw: unknown): TimelinePoint | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (!text(r.id) || !r.id || !POINT_KINDS.includes(r.kind as PointKind) || !text(r.text)) return null;
  const cleaned = cleanText(r.text, POINT_TEXT_LIMIT);
  if (!cleaned) return null;
  const point: TimelinePoint = { id: r.id, kind: r.kind as PointKind, text: cleaned, at: time(r.at), source: r.source === "user" ? "user" : "ai" };
  if (text(r.blockId) && r.blockId) point.blockId = r.blockId;
  if (r.edited === true) point.edited = true;
  return point;
}

function readBookmark(raw: unknown): Bookmark | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (!text(r.id) || !r.id || !text(r.blockId) || !r.blockId) return null;
  const bookmark: Bookmark = { id: r.id, blockId: r.blockId, text: text(r.text) ? cleanText(r.text, POINT_TEXT_LIMIT) : "", at: time(r.at) };
  const quote = text(r.quote) ? cleanText(r.quote, QUOTE_LIMIT) : "";
  if (quote) bookmark.quote = quote;
  return bookmark;
}

/** A stored text (or an already parsed value) as a document; anything unreadable is the empty document. */
export function readDocument(data: unknown): PanelDocument {
  let value = data;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return emptyDocument();
    }
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return emptyDocument();
  const r = value as Record<string, unknown>;
  const doc: PanelDocument = {
    version: 1,
    points: (Array.isArray(r.points) ? r.points : []).flatMap((p) => readPoint(p) ?? []),
    bookmarks: (Array.isArray(r.bookmarks) ? r.bookmarks : []).flatMap((b) => readBookmark(b) ?? []),
  };
  if (text(r.after) && r.after) doc.after = r.after;
  return doc;
}

/** The text stored for a document: empty when nothing is left, so the core drops the row. */
export function writeDocument(doc: PanelDocument): string {
  if (!doc.points.length && !doc.bookmarks.length && !doc.after) return "";
  return JSON.stringify({
    version: 1,
    points: doc.points.slice(-MAX_POINTS),
    bookmarks: doc.bookmarks.slice(-MAX_BOOKMARKS),
    ...(doc.after ? { after: doc.after } : {}),
  });
}

// The page's id counter: incremented before each use, wrapping at 1,000,000.
let counter = 0;
export function newEntryId(prefix: "p" | "b", now: number = Date.now()): string {
  counter = (counter + 1) % 1_000_000;
  return `${prefix}-${now.toString(36)}-${counter.toString(36)}`;
}

// ---- edits -------------------------------------------------------------------------------------

export function editPoint(doc: PanelDocument, id: string, value: string): PanelDocument {
  const point = doc.points.find((p) => p.id === id);
  if (!point) return doc;
  const cleaned = cleanText(value, POINT_TEXT_LIMIT);
  if (!cleaned) return deletePoint(doc, id);
  if (cleaned === point.text) return doc;
  const next: TimelinePoint = { ...point, text: cleaned, ...(point.source === "ai" ? { edited: true as const } : {}) };
  return { ...doc, points: doc.points.map((p) => (p.id === id ? next : p)) };
}

export function deletePoint(doc: PanelDocument, id: string): PanelDocument {
  return doc.points.some((p) => p.id === id) ? { ...doc, points: doc.points.filter((p) => p.id !== id) } : doc;
}

export function addBookmark(doc: PanelDocument, blockId: string, value: string, now: number, quote = ""): PanelDocument {
  const q = cleanText(quote, QUOTE_LIMIT);
  const kept = doc.bookmarks.filter((b) => !(b.blockId === blockId && (b.quote ?? "") === q));
  const bookmark: Bookmark = { id: newEntryId("b", now), blockId, text: cleanText(value, POINT_TEXT_LIMIT), at: now, ...(q ? { quote: q } : {}) };
  return { ...doc, bookmarks: [...kept, bookmark] };
}

export function editBookmark(doc: PanelDocument, id: string, value: string): PanelDocument {
  const b = doc.bookmarks.find((x) => x.id === id);
  const cleaned = cleanText(value, POINT_TEXT_LIMIT);
  if (!b || b.text === cleaned) return doc;
  return { ...doc, bookmarks: doc.bookmarks.map((x) => (x.id === id ? { ...x, text: cleaned } : x)) };
}

export function deleteBookmark(doc: PanelDocument, id: string): PanelDocument {
  return doc.bookmarks.some((b) => b.id === id) ? { ...doc, bookmarks: doc.bookmarks.filter((b) => b.id !== id) } : doc;
}

/** The first non-empty line of a text, cut to 89 characters and "…" when longer than 90. */
export function firstLine(value: string): string {
  const line = value.split(/\r?\n/).map((l) => l.trim()).find(Boolean) ?? "";
  const chars = [...line];
  return chars.length > 90 ? `${chars.slice(0, 89).join("")}…` : line;
}

/** The writer's new points added after the others (none for nothing new), with `after` moved to the last block read. */
export function addPoints(doc: PanelDocument, points: readonly { kind: PointKind; text: string; blockId?: string }[] | null, lastBlockId: string, now: number): PanelDocument {
  const added = (points ?? []).map(
    (p): TimelinePoint => ({ id: newEntryId("p", now), kind: p.kind, text: p.text, ...(p.blockId ? { blockId: p.blockId } : {}), at: now, source: "ai" }),
  );
  return { ...doc, points: [...doc.points, ...added], after: lastBlockId };
}
