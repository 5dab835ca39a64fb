// The window's browser state: tabs and the active one, the side panel's
// state and width, recent downloads, the user's page sizes and a one-line
// notice. It hears the core's browser events, keeps each tab's console and
// network rows, keeps tabs and panel layout in local storage and hands texts,
// picks and screenshots to the chat composer.

import { call, listen, WINDOW_TAB_SPAN } from "./coreTabs";
import { attachmentsFromFiles, ATTACH_TO_CHAT_EVENT } from "../attachments";
import { isWebAddress, searchAddress } from "./webLinks";
import { picksText, shortAddress, shortenText, type ConsoleRow, type NetworkRow, type PickItem } from "./chatTexts";

export interface PageSize {
  width: number;
  height?: number;
}

export interface SizePreset extends PageSize {
  id: string;
  name: string;
  own?: boolean;
}

export type PickMode = "element" | "area";

export interface BrowserTab {
  id: number;
  url: string;
  title: string;
  loading: boolean;
  zoom: number;
  size: PageSize | null;
  fit: number;
  opened: boolean;
  pending: string | null;
  picking: PickMode | null;
  console: ConsoleRow[];
  network: NetworkRow[];
}

export interface DownloadRow {
  key: number;
  tab: number;
  url: string;
  path?: string;
  status: "started" | "done" | "failed";
}

export interface Notice {
  key: number;
  text: string;
  tone: "info" | "error";
}

export interface BrowserState {
  tabs: BrowserTab[];
  activeId: number;
  panelOpen: boolean;
  panelWidth: number;
  downloads: DownloadRow[];
  customSizes: SizePreset[];
  notice: Notice | null;
}

export interface Recent {
  url: string;
  title: string;
}

export interface ContextAttachment {
  id: string;
  name: string;
  mimeType: "application/x-orvex-context";
  kind: "file";
  size: number;
  text: string;
}

export const TABS_KEY = "orvex.browser.tabs";
export const PANEL_KEY = "orvex.browser.panel";
export const RECENTS_KEY = "orvex.browser.recents";
export const SIZES_KEY = "orvex.browser.sizes";
export const LAST_URL_KEY = "orvex.browser.lastUrl";

export const MAX_TABS = 20;
export const MAX_CONSOLE_ROWS = 400;
export const MAX_NETWORK_ROWS = 300;
export const MAX_DOWNLOADS = 5;
export const MAX_RECENTS = 20;
export const MAX_CUSTOM_SIZES = 12;
export const MIN_PANEL_WIDTH = 320;
export const DEFAULT_PANEL_WIDTH = 520;

export const BUILT_IN_SIZES: readonly SizePreset[] = [
  { id: "phone", name: "Phone", width: 375, height: 812 },
  { id: "tablet", name: "Tablet", width: 768, height: 1024 },
  { id: "laptop", name: "Laptop", width: 1280, height: 800 },
];

const validLength = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 200 && v <= 4000;

/** A stored page size as the store keeps it, or null. */
export function normalizeSize(raw: unknown): PageSize | null {
  let size: PageSize | null = null;
  if (validLength(raw)) size = { width: raw };
  else if (raw && typeof raw === "object") {
    const { width, height } = raw as Record<string, unknown>;
    if (validLength(width)) size = validLength(height) ? { width, height } : { width };
  }
  if (size && size.height === undefined) {
    const preset = BUILT_IN_SIZES.find((p) => p.width === size?.width && p.height !== undefined);
    if (preset) size = { width: size.width, height: preset.height };
  }
  return size;
}

export function isValidSize(width: unknown, height?: unknown): boolean {
  return validLength(width) && (height === undefined || validLength(height));
}

function readJson(key: string): unknown {
  try {
    const raw = localStorage.getItem(key);
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage that refuses keeps the state in memory only.
  }
}

export function newTab(id: number, address?: string | null): BrowserTab {
  return {
    id,
    url: "",
    title: "",
    loading: false,
    zoom: 1,
    size: null,
    fit: 1,
    opened: false,
    pending: address ?? null,
    picking: null,
    console: [],
    network: [],
  };
}

function loadState(): BrowserState {
  const stored = readJson(TABS_KEY);
  const record = stored && typeof stored === "object" ? (stored as Record<string, unknown>) : {};
  const rawTabs = Array.isArray(record.tabs) ? record.tabs : [];
  const tabs: BrowserTab[] = [];
  for (const raw of rawTabs) {
    if (tabs.length >= MAX_TABS) break;
    if (!raw || typeof raw !== "object") continue;
    const t = raw as Record<string, unknown>;
    if (typeof t.id !== "number" || !Number.isInteger(t.id) || t.id <= 0 || t.id >= WINDOW_TAB_SPAN || tabs.some((x) => x.id === t.id)) continue;
    const tab = newTab(t.id);
    tab.url = typeof t.url === "string" && isWebAddress(t.url) ? t.url : "";
    tab.title = typeof t.title === "string" ? t.title : "";
    tab.size = normalizeSize("size" in t ? t.size : t.preset);
    tabs.push(tab);
  }
  if (!tabs.length) {
    const tab = newTab(1);
    try {
      const last = localStorage.getItem(LAST_URL_KEY);
      if (last && isWebAddress(last)) tab.url = last;
    } catch {
      // no last address
    }
    tabs.push(tab);
  }
  let activeId = typeof record.active === "number" ? record.active : tabs[0].id;
  if (!tabs.some((t) => t.id === activeId)) activeId = tabs[0].id;
  const panel = readJson(PANEL_KEY);
  const p = panel && typeof panel === "object" ? (panel as Record<string, unknown>) : {};
  const panelWidth = typeof p.width === "number" && Number.isFinite(p.width) && p.width >= MIN_PANEL_WIDTH ? p.width : DEFAULT_PANEL_WIDTH;
  const customSizes: SizePreset[] = [];
  const sizes = readJson(SIZES_KEY);
  for (const raw of Array.isArray(sizes) ? sizes : []) {
    if (customSizes.length >= MAX_CUSTOM_SIZES) break;
    if (!raw || typeof raw !== "object") continue;
    const s = raw as Record<string, unknown>;
    const size = normalizeSize(s);
    const name = typeof s.name === "string" ? [...s.name.trim()].slice(0, 40).join("") : "";
    if (!size || !name || typeof s.id !== "string") continue;
    customSizes.push({ id: s.id, name, ...size, own: true });
  }
  return { tabs, activeId, panelOpen: p.open === true, panelWidth, downloads: [], customSizes, notice: null };
}

type Listener = () => void;

let state: BrowserState = loadState();
const listeners = new Set<Listener>();
let eventsInstalled = false;
let noticeKey = 0;
let downloadKey = 0;
let attachmentCounter = 0;
let kept: unknown[] = [];

function commit(next: Partial<BrowserState>, save = false): void {
  state = { ...state, ...next };
  if (save) saveState();
  for (const listener of [...listeners]) listener();
}

function saveState(): void {
  writeJson(TABS_KEY, {
    tabs: state.tabs.map((t) => ({ id: t.id, url: t.url, title: t.title, size: t.size })),
    active: state.activeId,
  });
  writeJson(PANEL_KEY, { open: state.panelOpen, width: state.panelWidth });
}

function updateTab(id: number, change: (tab: BrowserTab) => Partial<BrowserTab> | null, save = false): boolean {
  const index = state.tabs.findIndex((t) => t.id === id);
  if (index < 0) return false;
  const patch = change(state.tabs[index]);
  if (!patch) return false;
  const tabs = state.tabs.slice();
  tabs[index] = { ...tabs[index], ...patch };
  commit({ tabs }, save);
  return true;
}

/** One past the highest tab number; the lowest free one once that would leave the window's range. */
function nextId(): number {
  const next = state.tabs.reduce((max, t) => Math.max(max, t.id), 0) + 1;
  if (next < WINDOW_TAB_SPAN) return next;
  let free = 1;
  while (state.tabs.some((t) => t.id === free)) free++;
  return free;
}
const round2 = (n: number) => Math.round(n * 100) / 100;

// ---- reading ----

export function getBrowserState(): BrowserState {
  return state;
}

export function activeTab(s: BrowserState = state): BrowserTab {
  return s.tabs.find((t) => t.id === s.activeId) ?? s.tabs[0];
}

export function subscribeBrowser(listener: Listener): () => void {
  listeners.add(listener);
  if (!eventsInstalled) installEvents();
  return () => listeners.delete(listener);
}

export function recents(): Recent[] {
  const stored = readJson(RECENTS_KEY);
  if (!Array.isArray(stored)) return [];
  return stored
    .filter((r): r is Record<string, unknown> => !!r && typeof r === "object" && typeof r.url === "string" && isWebAddress(r.url))
    .map((r) => ({ url: r.url as string, title: typeof r.title === "string" ? r.title : "" }));
}

export function recordRecent(address: string, title?: string): void {
  if (!isWebAddress(address)) return;
  const list = recents();
  const old = list.find((r) => r.url === address);
  const entry = { url: address, title: title || old?.title || "" };
  writeJson(RECENTS_KEY, [entry, ...list.filter((r) => r.url !== address)].slice(0, MAX_RECENTS));
}

// ---- tabs ----

export function openNewTab(address?: string | null): number {
  const id = nextId();
  commit({ tabs: [...state.tabs, newTab(id, address)], activeId: id }, true);
  return id;
}

export function addBackgroundTab(address: string): number | null {
  if (!isWebAddress(address)) return null;
  const id = nextId();
  const tab = newTab(id, address);
  tab.url = address;
  commit({ tabs: [...state.tabs, tab] }, true);
  return id;
}

export function openInPane(address: string): void {
  const tab = activeTab();
  if (!tab.url && !tab.pending) updateTab(tab.id, () => ({ pending: address }));
  else openNewTab(address);
}

export function navigate(id: number, address: string): void {
  updateTab(id, () => ({ pending: address }));
}

export function takePending(id: number): string | null {
  const tab = state.tabs.find((t) => t.id === id);
  const pending = tab?.pending;
  if (!tab || !pending) return null;
  updateTab(id, () => ({ url: pending, pending: null }), true);
  return pending;
}

export function markOpened(id: number): void {
  updateTab(id, (t) => (t.opened ? null : { opened: true }));
}

export function selectTab(id: number): void {
  if (id === state.activeId || !state.tabs.some((t) => t.id === id)) return;
  commit({ activeId: id }, true);
}

export function closeTab(id: number): void {
  const index = state.tabs.findIndex((t) => t.id === id);
  if (index < 0) return;
  void call("browser_close", { tab: id }).catch(() => undefined);
  let tabs = state.tabs.filter((t) => t.id !== id);
  let activeId = state.activeId;
  if (!tabs.length) {
    tabs = [newTab(id + 1)];
    activeId = id + 1;
  } else if (activeId === id) {
    activeId = (tabs[index] ?? tabs[tabs.length - 1]).id;
  }
  commit({ tabs, activeId }, true);
}

export function closeAllPages(): void {
  // Only this window's pages: the other windows keep theirs.
  for (const tab of state.tabs) void call("browser_close", { tab: tab.id }).catch(() => undefined);
  commit({ tabs: state.tabs.map((t) => ({ ...t, opened: false, picking: null, loading: false })) });
}

// ---- sizes, fit and zoom ----

export function setSize(id: number, size: PageSize | null): void {
  updateTab(id, () => ({ size: size ? (size.height !== undefined ? { width: size.width, height: size.height } : { width: size.width }) : null }), true);
}

function writeSizes(customSizes: SizePreset[]): void {
  commit({ customSizes });
  writeJson(SIZES_KEY, customSizes.map((s) => ({ id: s.id, name: s.name, width: s.width, height: s.height })));
}

/** Adds the user's own size; gives the error text when it cannot be added. */
export function addSize(name: string, width: number, height?: number): { size: SizePreset } | { error: string } {
  if (!isValidSize(width, height)) return { error: "Use whole numbers from 200 to 4000" };
  if (state.customSizes.length >= MAX_CUSTOM_SIZES) return { error: "Up to 12 sizes" };
  const same = (s: SizePreset) => s.width === width && s.height === height;
  if (BUILT_IN_SIZES.some(same) || state.customSizes.some(same)) return { error: "That size is already in the list" };
  const trimmed = [...name.trim()].slice(0, 40).join("");
  const size: SizePreset = {
    id: `size-${Date.now().toString(36)}`,
    name: trimmed || `${width} × ${height ?? "auto"}`,
    width,
    ...(height !== undefined ? { height } : {}),
    own: true,
  };
  writeSizes([...state.customSizes, size]);
  return { size };
}

export function removeSize(id: string): void {
  writeSizes(state.customSizes.filter((s) => s.id !== id));
}

export function setFit(id: number, fit: number): void {
  updateTab(id, (t) => (t.fit === fit ? null : { fit }));
}

export function setZoom(id: number, value?: number): void {
  const tab = state.tabs.find((t) => t.id === id);
  if (!tab) return;
  const zoom = Math.min(5, Math.max(0.25, round2(value ?? tab.zoom)));
  updateTab(id, () => ({ zoom }));
  if (tab.opened) void call("browser_zoom", { tab: id, factor: zoom * tab.fit }).catch(() => undefined);
}

export function clearList(id: number, list: "console" | "network"): void {
  updateTab(id, () => ({ [list]: [] }));
}

// ---- panel ----

export function setPanelOpen(open: boolean): void {
  if (state.panelOpen === open) return;
  commit({ panelOpen: open }, true);
}

export function togglePanel(): void {
  setPanelOpen(!state.panelOpen);
}

export function setPanelWidth(width: number): void {
  const next = Math.max(MIN_PANEL_WIDTH, Math.round(width));
  if (next === state.panelWidth) return;
  commit({ panelWidth: next }, true);
}

// ---- notices and downloads ----

export function showNotice(text: string, tone: Notice["tone"] = "info"): void {
  const key = ++noticeKey;
  commit({ notice: { key, text, tone } });
  setTimeout(() => {
    if (state.notice?.key === key) commit({ notice: null });
  }, tone === "error" ? 6000 : 3500);
}

export function dismissNotice(): void {
  if (state.notice) commit({ notice: null });
}

export function dismissDownload(key: number): void {
  commit({ downloads: state.downloads.filter((d) => d.key !== key) });
}

export function downloadName(row: { url: string; path?: string }): string {
  const fromPath = row.path?.split(/[\\/]/).pop();
  return shortenText(fromPath || shortAddress(row.url, 60), 60);
}

// ---- the chat ----

function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

export function contextAttachment(label: string, detail: string, text: string): ContextAttachment {
  return {
    id: `note-${Date.now().toString(36)}-${++attachmentCounter}`,
    name: shortenText(`${label}: ${detail}`, 48),
    mimeType: "application/x-orvex-context",
    kind: "file",
    size: utf8Length(text),
    text,
  };
}

/** Offers attachments to the focused composer; true when one took them. */
function offer(attachments: unknown[]): boolean {
  const detail = { attachments, handled: false };
  window.dispatchEvent(new CustomEvent(ATTACH_TO_CHAT_EVENT, { detail }));
  return detail.handled;
}

export function handOver(attachments: unknown[], label: string): "added" | "kept" {
  if (offer(attachments)) {
    showNotice(`${label} added to the chat`);
    return "added";
  }
  kept = [...kept, ...attachments];
  showNotice(`${label} saved; it goes into the chat when you go back to it`);
  return "kept";
}

export function addTextToChat(label: string, detail: string, text: string): "added" | "kept" {
  return handOver([contextAttachment(label, detail, text)], label);
}

export function flushKeptAttachments(): void {
  if (!kept.length) return;
  const list = kept;
  if (offer(list)) kept = kept.filter((a) => !list.includes(a));
}

export function keptAttachments(): readonly unknown[] {
  return kept;
}

function screenshotName(): string {
  const now = new Date();
  const two = (n: number) => String(n).padStart(2, "0");
  return `browser-${two(now.getUTCHours())}${two(now.getUTCMinutes())}${two(now.getUTCSeconds())}.png`;
}

export async function screenshotToChat(id: number, clip: Record<string, number> | null): Promise<void> {
  try {
    const base64 = await call<string>("browser_screenshot", { tab: id, clip });
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const file = new File([bytes], screenshotName(), { type: "image/png" });
    const [attachment] = await attachmentsFromFiles([file]);
    if (!attachment) throw new Error("The screenshot could not be saved");
    handOver([attachment], "Screenshot");
  } catch (error) {
    showNotice(`Screenshot failed: ${errorText(error)}`, "error");
  }
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function pick(id: number, mode: PickMode | null): Promise<void> {
  updateTab(id, () => ({ picking: mode }));
  try {
    await call("browser_pick", { tab: id, mode: mode ?? "off" });
  } catch (error) {
    updateTab(id, () => ({ picking: null }));
    showNotice(errorText(error), "error");
  }
}

/** The web search for a selection, opened as a new active tab. */
export function searchTheWeb(text: string): number {
  return openNewTab(searchAddress([...text.trim()].slice(0, 300).join("")));
}

// ---- events of the core ----

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

export function onStateEvent(payload: unknown): void {
  if (!isObject(payload) || typeof payload.tab !== "number") return;
  const tab = state.tabs.find((t) => t.id === payload.tab);
  if (!tab) return;
  const patch: Partial<BrowserTab> = {};
  if (typeof payload.url === "string") patch.url = payload.url;
  if (typeof payload.title === "string") patch.title = payload.title;
  if (typeof payload.loading === "boolean") patch.loading = payload.loading;
  if (typeof payload.zoom === "number" && Number.isFinite(payload.zoom) && tab.fit > 0) patch.zoom = round2(payload.zoom / tab.fit);
  const save = typeof payload.url === "string" || typeof payload.title === "string";
  updateTab(tab.id, () => patch, save);
  if ((typeof payload.url === "string" && payload.url) || (typeof payload.title === "string" && payload.title))
    recordRecent(patch.url || tab.url, patch.title || tab.title);
}

function trimmedTail<T>(list: T[], max: number): T[] {
  return list.length > max ? list.slice(list.length - max) : list;
}

export function onDevtoolsEvent(payload: unknown): void {
  if (!isObject(payload) || typeof payload.tab !== "number" || !isObject(payload.entry)) return;
  const e = payload.entry;
  updateTab(payload.tab, (tab) => {
    if (e.kind === "console") {
      const row: ConsoleRow = {
        kind: "console",
        level: typeof e.level === "string" ? e.level : "log",
        text: typeof e.text === "string" ? e.text : "",
        source: typeof e.source === "string" ? e.source : null,
      };
      return { console: trimmedTail([...tab.console, row], MAX_CONSOLE_ROWS) };
    }
    if (typeof e.id !== "string") return null;
    if (e.kind === "request") {
      const row: NetworkRow = {
        kind: "network",
        id: e.id,
        method: typeof e.method === "string" ? e.method : "GET",
        url: typeof e.url === "string" ? e.url : "",
        type: typeof e.type === "string" ? e.type : "",
        postData: typeof e.postData === "string" ? e.postData : null,
        ...(isObject(e.headers) ? { requestHeaders: e.headers } : {}),
        done: false,
      };
      return { network: trimmedTail([...tab.network.filter((r) => r.id !== e.id), row], MAX_NETWORK_ROWS) };
    }
    const index = tab.network.findIndex((r) => r.id === e.id);
    if (index < 0) return null;
    const row = { ...tab.network[index] };
    if (e.kind === "response") {
      if (typeof e.status === "number") row.status = e.status;
      if (typeof e.statusText === "string") row.statusText = e.statusText;
      if (typeof e.mimeType === "string") row.mimeType = e.mimeType;
      if (isObject(e.headers)) row.responseHeaders = e.headers;
    } else if (e.kind === "failed") {
      row.error = e.canceled === true ? "canceled" : typeof e.error === "string" && e.error ? e.error : "failed";
      row.done = true;
    } else {
      if (typeof e.size === "number") row.size = e.size;
      row.done = true;
    }
    const network = tab.network.slice();
    network[index] = row;
    return { network };
  });
}

export function onDownloadEvent(payload: unknown): void {
  if (!isObject(payload) || typeof payload.url !== "string") return;
  const status: DownloadRow["status"] | null =
    payload.status === "started" || payload.status === "done" || payload.status === "failed" ? payload.status : null;
  if (!status) return;
  const fields = {
    tab: typeof payload.tab === "number" ? payload.tab : 0,
    url: payload.url,
    ...(typeof payload.path === "string" ? { path: payload.path } : {}),
    status,
  };
  const name = downloadName(fields);
  let downloads = state.downloads;
  const started = status === "started" ? -1 : downloads.findIndex((d) => d.url === fields.url && d.status === "started");
  if (started >= 0) {
    downloads = downloads.slice();
    downloads[started] = { ...downloads[started], ...fields };
  } else {
    downloads = [{ key: ++downloadKey, ...fields }, ...downloads].slice(0, MAX_DOWNLOADS);
  }
  commit({ downloads });
  if (status === "started") showNotice(`Downloading ${name} to Downloads`);
  else if (status === "done") showNotice(`Downloaded ${name}`);
  else showNotice(`Download failed: ${name}`, "error");
}

export function onNewTabEvent(payload: unknown): void {
  if (isObject(payload) && typeof payload.url === "string" && isWebAddress(payload.url)) openNewTab(payload.url);
}

/** The phone's text sender, which the window provides (the phone link lives above this feature). */
let phoneSender: ((text: string, label: string) => Promise<unknown>) | null = null;
export function setPhoneTextSender(send: typeof phoneSender): void {
  phoneSender = send;
}
export async function sendToPhone(text: string, label: string): Promise<void> {
  if (!text.trim() || !phoneSender) return;
  await phoneSender(text, label);
}

/** A copier of texts to the clipboard; the window's own unless tests set another. */
let copyText: (text: string) => Promise<void> = (text) => navigator.clipboard.writeText(text);
export function setBrowserClipboard(copy: (text: string) => Promise<void>): void {
  copyText = copy;
}
export function copyToClipboard(text: string): Promise<void> {
  return copyText(text);
}

export async function onPickEvent(payload: unknown): Promise<void> {
  if (!isObject(payload) || typeof payload.tab !== "number" || !isObject(payload.data)) return;
  const tab = state.tabs.find((t) => t.id === payload.tab);
  if (!tab) return;
  const data = payload.data;
  if (data.kind === "picks") {
    const items = Array.isArray(data.items) ? (data.items.filter(isObject) as PickItem[]) : [];
    if (!items.length) return;
    const viewport = isObject(data.viewport) ? (data.viewport as { width: number; height: number }) : undefined;
    const text = picksText(
      { url: typeof data.url === "string" ? data.url : tab.url, title: typeof data.title === "string" ? data.title : tab.title, viewport },
      items,
    );
    const count = items.length;
    if (data.copy === true) {
      try {
        await copyText(text);
        showNotice(count === 1 ? "Copied 1 pick" : `Copied ${count} picks`);
      } catch (error) {
        showNotice(`Couldn't copy the picks: ${errorText(error)}`, "error");
      }
      return;
    }
    handOver([contextAttachment("Page feedback", count === 1 ? "1 item" : `${count} items`, text)], count === 1 ? "1 pick" : `${count} picks`);
    void pick(tab.id, null);
    return;
  }
  updateTab(tab.id, () => ({ picking: null }));
  if (data.kind === "area" && isObject(data.rect)) await screenshotToChat(tab.id, data.rect as Record<string, number>);
}

function installEvents(): void {
  eventsInstalled = true;
  try {
    listen("browser://state", onStateEvent);
    listen("browser://devtools", onDevtoolsEvent);
    listen("browser://download", onDownloadEvent);
    listen("browser://new-tab", onNewTabEvent);
    listen("browser://pick", (p) => void onPickEvent(p));
  } catch {
    // A page without the bridge hears no browser events.
  }
}

/** Starts afresh from local storage; for tests. */
export function resetBrowserStore(): void {
  state = loadState();
  kept = [];
  eventsInstalled = false;
  listeners.clear();
}
