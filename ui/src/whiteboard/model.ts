// The whiteboard's stored data and its rules: the sheet list kept in
// index.json, sheet names and ids, sheet backgrounds, the earlier per-sheet
// chat files, the save fingerprint, export names and the element summary an
// agent reads. Pure functions only; the store does the reading and writing.

export const INDEX_FILE = "index.json";
export const TRASH_FOLDER = ".trash";
export const MAX_NAME = 80;
export const MAX_SUMMARY_LINES = 120;

export const BACKGROUND_PATTERNS = ["none", "dots", "grid", "lines", "graph"] as const;
export type BackgroundPattern = (typeof BACKGROUND_PATTERNS)[number];
export const PATTERN_LABELS: Record<BackgroundPattern, string> = { none: "None", dots: "Dots", grid: "Grid", lines: "Lines", graph: "Graph" };
export const PRESET_FILLS = ["#ffffff", "#f8f1e3", "#1e1e1e", "#0f172a", "#12263a", "#1f2d1f"] as const;

export interface SheetBackground {
  pattern: BackgroundPattern;
  /** "#rrggbb" in lower case, or null for no fill. */
  color: string | null;
  opacity: number;
}

export const DEFAULT_BACKGROUND: SheetBackground = { pattern: "none", color: null, opacity: 1 };

export interface SheetEntry {
  id: string;
  name: string;
  createdAt: number;
  updatedAt: number;
  locked: boolean;
  /** Whether the sheet file was ever written. */
  saved: boolean;
  background?: SheetBackground;
}

export interface WhiteboardIndex {
  version: 1;
  sheets: SheetEntry[];
  lastOpenedId?: string;
}

const ID_RE = /^[A-Za-z0-9_-]{1,64}$/;
const COLOR_RE = /^#[0-9a-f]{6}$/;

export const isSheetId = (value: unknown): value is string => typeof value === "string" && ID_RE.test(value);
export const sheetFile = (id: string) => `${id}.excalidraw`;
export const chatFile = (id: string) => `${id}.chat.json`;

/** "wb-" + the time in base 36 + "-" + six random base-36 digits. */
export function newSheetId(now: number, random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 6; i++) tail += Math.floor(random() * 36).toString(36);
  return `wb-${now.toString(36)}-${tail}`;
}

/** Blanks collapsed, trimmed, at most 80 characters. */
export function cleanSheetName(name: string): string {
  return name.replace(/\s+/g, " ").trim().slice(0, MAX_NAME).trim();
}

/** The first "Sheet {n}" no sheet has (compared without case). */
export function nextSheetName(sheets: readonly { name: string }[]): string {
  const taken = new Set(sheets.map((s) => s.name.toLowerCase()));
  for (let n = 1; ; n++) if (!taken.has(`sheet ${n}`)) return `Sheet ${n}`;
}

/** The JSON of a stored text; null for no text or text that is not JSON. */
export function readJson(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const finiteTime = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** A stored background; undefined when it reads as the default. */
export function readBackground(value: unknown): SheetBackground | undefined {
  if (!value || typeof value !== "object") return undefined;
  const raw = value as Record<string, unknown>;
  const pattern = (BACKGROUND_PATTERNS as readonly unknown[]).includes(raw.pattern) ? (raw.pattern as BackgroundPattern) : "none";
  const color = typeof raw.color === "string" && COLOR_RE.test(raw.color.toLowerCase()) ? raw.color.toLowerCase() : null;
  const opacity = typeof raw.opacity === "number" && Number.isFinite(raw.opacity) ? Math.min(1, Math.max(0, raw.opacity)) : 1;
  const background = { pattern, color, opacity };
  return isDefaultBackground(background) ? undefined : background;
}

export const isDefaultBackground = (b: SheetBackground | undefined) => !b || (b.pattern === "none" && b.color === null);

function readEntry(value: unknown): SheetEntry | null {
  if (!value || typeof value !== "object") return null;
  const raw = value as Record<string, unknown>;
  if (!isSheetId(raw.id) || typeof raw.name !== "string" || !finiteTime(raw.createdAt) || !finiteTime(raw.updatedAt)) return null;
  const entry: SheetEntry = {
    id: raw.id,
    name: cleanSheetName(raw.name) || "Untitled",
    createdAt: raw.createdAt,
    updatedAt: raw.updatedAt,
    locked: raw.locked === true,
    saved: raw.saved !== false,
  };
  const background = readBackground(raw.background);
  if (background) entry.background = background;
  return entry;
}

/** The index from its file's text: well-formed entries only, the first of each id; bad JSON is an empty index. */
export function parseIndex(text: string | null): WhiteboardIndex {
  const raw = readJson(text);
  const sheets: SheetEntry[] = [];
  const seen = new Set<string>();
  const list = raw && typeof raw === "object" && Array.isArray((raw as { sheets?: unknown }).sheets) ? (raw as { sheets: unknown[] }).sheets : [];
  for (const item of list) {
    const entry = readEntry(item);
    if (!entry || seen.has(entry.id)) continue;
    seen.add(entry.id);
    sheets.push(entry);
  }
  const last = (raw as { lastOpenedId?: unknown } | null)?.lastOpenedId;
  const index: WhiteboardIndex = { version: 1, sheets };
  if (typeof last === "string" && seen.has(last)) index.lastOpenedId = last;
  return index;
}

/** Two-space JSON and a line end; a default background and a missing last sheet are left out. */
export function serializeIndex(index: WhiteboardIndex): string {
  const sheets = index.sheets.map((s) => {
    const out: Record<string, unknown> = { id: s.id, name: s.name, createdAt: s.createdAt, updatedAt: s.updatedAt, locked: s.locked, saved: s.saved };
    if (!isDefaultBackground(s.background)) out.background = s.background;
    return out;
  });
  const out: Record<string, unknown> = { version: 1, sheets };
  if (index.lastOpenedId && index.sheets.some((s) => s.id === index.lastOpenedId)) out.lastOpenedId = index.lastOpenedId;
  return JSON.stringify(out, null, 2) + "\n";
}

/** Sheets by most recent update, ties by name. */
export function byRecentUpdate(sheets: readonly SheetEntry[]): SheetEntry[] {
  return [...sheets].sort((a, b) => b.updatedAt - a.updatedAt || a.name.localeCompare(b.name));
}

/** The sheet to show: the last opened one when it exists, else the most recently updated. */
export function sheetToOpen(index: WhiteboardIndex): SheetEntry | null {
  return index.sheets.find((s) => s.id === index.lastOpenedId) ?? byRecentUpdate(index.sheets)[0] ?? null;
}

/** A sheet's age for the sheets menu. */
export function sheetAge(updatedAt: number, now: number): string {
  const minutes = Math.floor((now - updatedAt) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days}d ago`;
  return new Date(updatedAt).toLocaleDateString();
}

/** What decides whether a scene needs saving: the element versions and the embedded file count. */
export function sceneFingerprint(elements: readonly { version: number }[], files: Record<string, unknown> | null | undefined): number {
  let sum = 0;
  for (const e of elements) sum += e.version;
  return sum + Object.keys(files ?? {}).length;
}

/** The file name an export proposes: the sheet name without characters file systems refuse. */
export function exportFileName(name: string, extension: string): string {
  const base = name.replace(/[<>:"/\\|?*]/g, "").replace(/[.\s]+$/, "") || "Whiteboard";
  return `${base}.${extension}`;
}

// ---- element summary --------------------------------------------------------

/** The element fields the summary and the drawer read. */
export interface SceneElement {
  id: string;
  type: string;
  x: number;
  y: number;
  width: number;
  height: number;
  isDeleted?: boolean;
  text?: string;
  containerId?: string | null;
  frameId?: string | null;
  strokeColor?: string;
  backgroundColor?: string;
  startBinding?: { elementId: string } | null;
  endBinding?: { elementId: string } | null;
  boundElements?: readonly { id: string; type: string }[] | null;
  version: number;
}

function summaryText(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  return JSON.stringify(collapsed.length > 80 ? collapsed.slice(0, 79) + "\u2026" : collapsed);
}

/** One line per visible element (labels are told with their shape), at most 120, then how many more. */
export function elementSummary(elements: readonly SceneElement[]): string[] {
  const live = elements.filter((e) => !e.isDeleted);
  const labels = new Map<string, string>();
  for (const e of live) if (e.type === "text" && e.containerId) labels.set(e.containerId, e.text ?? "");
  const shown = live.filter((e) => !(e.type === "text" && e.containerId && live.some((c) => c.id === e.containerId)));
  if (shown.length === 0) return ["(the sheet is empty)"];
  const lines = shown.slice(0, MAX_SUMMARY_LINES).map((e) => {
    const parts = [e.id, e.type];
    if (e.type === "arrow" || e.type === "line") {
      if (e.startBinding?.elementId) parts.push(`from=${e.startBinding.elementId}`);
      if (e.endBinding?.elementId) parts.push(`to=${e.endBinding.elementId}`);
    }
    parts.push(`x=${Math.round(e.x)}`, `y=${Math.round(e.y)}`, `w=${Math.round(e.width)}`, `h=${Math.round(e.height)}`);
    const text = e.type === "text" ? e.text : labels.get(e.id);
    if (text) parts.push(summaryText(text));
    if (e.strokeColor && e.strokeColor !== "#1e1e1e") parts.push(`stroke=${e.strokeColor}`);
    if (e.backgroundColor && e.backgroundColor !== "transparent") parts.push(`fill=${e.backgroundColor}`);
    return parts.join(" ");
  });
  if (shown.length > MAX_SUMMARY_LINES) lines.push(`\u2026 and ${shown.length - MAX_SUMMARY_LINES} more`);
  return lines;
}

// ---- earlier sheet chats ----------------------------------------------------

export interface EarlierMessage {
  role: "user" | "assistant";
  text: string;
  at: number;
  images?: { name: string; path?: string }[];
  attachments?: string[];
  error?: boolean;
  note?: string;
}

/** The messages of a sheet's chat file; unreadable files and messages without role, text or time read as nothing. */
export function parseChatFile(text: string | null): EarlierMessage[] {
  const raw = readJson(text);
  const list = raw && typeof raw === "object" && Array.isArray((raw as { messages?: unknown }).messages) ? (raw as { messages: unknown[] }).messages : [];
  const out: EarlierMessage[] = [];
  for (const item of list) {
    if (!item || typeof item !== "object") continue;
    const m = item as Record<string, unknown>;
    if ((m.role !== "user" && m.role !== "assistant") || typeof m.text !== "string" || !finiteTime(m.at)) continue;
    const message: EarlierMessage = { role: m.role, text: m.text, at: m.at };
    if (Array.isArray(m.images)) {
      message.images = m.images
        .filter((i): i is { name: string; path?: unknown } => !!i && typeof i === "object" && typeof (i as { name?: unknown }).name === "string")
        .map((i) => (typeof i.path === "string" ? { name: i.name, path: i.path } : { name: i.name }));
    }
    if (Array.isArray(m.attachments)) message.attachments = m.attachments.filter((a): a is string => typeof a === "string");
    if (m.error === true) message.error = true;
    if (typeof m.note === "string") message.note = m.note;
    out.push(message);
  }
  return out.slice(-200);
}

export function serializeChatFile(messages: readonly EarlierMessage[]): string {
  return JSON.stringify({ version: 1, messages: messages.slice(-200) }, null, 2) + "\n";
}

/** The queued-drawing notes of a chat replaced by what the drawing did. */
export function replaceQueuedNotes(messages: readonly EarlierMessage[], queuedAt: number, outcome: string): EarlierMessage[] {
  return messages.map((m) => (m.role === "assistant" && m.note === QUEUED_CHAT_NOTE && m.at === queuedAt ? { ...m, note: outcome } : m));
}

export const QUEUED_CHAT_NOTE = "Draws when you open this sheet";

// ---- dock sizes -------------------------------------------------------------

export type DockPlace = "side" | "bottom";
export const DOCK_DEFAULTS: Record<DockPlace, number> = { side: 320, bottom: 260 };
const DOCK_LIMITS: Record<DockPlace, [number, number]> = { side: [260, 720], bottom: [160, 560] };

export function clampDock(place: DockPlace, size: number): number {
  const [min, max] = DOCK_LIMITS[place];
  return Number.isFinite(size) ? Math.min(max, Math.max(min, Math.round(size))) : DOCK_DEFAULTS[place];
}

export function readDockSizes(raw: string | null): Record<DockPlace, number> {
  const value = readJson(raw);
  const v = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const size = (place: DockPlace) => (typeof v[place] === "number" ? clampDock(place, v[place] as number) : DOCK_DEFAULTS[place]);
  return { side: size("side"), bottom: size("bottom") };
}

// ---- sheet background drawing ---------------------------------------------

const channel = (hex: string, at: number) => parseInt(hex.slice(at, at + 2), 16);

/** Relative luminance of "#rrggbb" as the background rules weigh it. */
export function luminance(hex: string): number {
  return (0.2126 * channel(hex, 1) + 0.7152 * channel(hex, 3) + 0.0722 * channel(hex, 5)) / 255;
}

/** Whether the drawing library should use its light theme over this background. */
export function backgroundIsLight(background: SheetBackground | undefined, appLight: boolean): boolean {
  if (background?.color && background.opacity >= 0.5) return luminance(background.color) > 0.55;
  return appLight;
}

const BASE_SPACING: Record<Exclude<BackgroundPattern, "none">, number> = { dots: 20, grid: 20, lines: 28, graph: 20 };

/** The pattern's spacing on screen: the base times the zoom, doubled until at least 10 pixels. */
export function patternSpacing(pattern: Exclude<BackgroundPattern, "none">, zoom: number): number {
  let spacing = BASE_SPACING[pattern] * zoom;
  while (spacing < 10) spacing *= 2;
  return spacing;
}

/** The pattern's ink: dark on light fills, light on dark ones, else the text colour faintly. */
export function patternInk(background: SheetBackground, textColor: string): { color: string; alpha: number } {
  if (background.color && background.opacity >= 0.5) {
    return luminance(background.color) > 0.55 ? { color: "#000000", alpha: 0.16 } : { color: "#ffffff", alpha: 0.2 };
  }
  return { color: textColor, alpha: 0.18 };
}
