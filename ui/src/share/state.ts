// The Share panel's page-wide state: whether it is open and which view it
// shows, the last loaded history, the newest phone item seen, the panel's
// one-at-a-time actions with their error line, and the commands behind them.

import { useSyncExternalStore, type ComponentType } from "react";
import { convertFileSrc, invoke, listen } from "../bridge/core";
import { copyImage, copyText, readFileAsBase64 } from "../attachments";
import { openUrl } from "../lib/drag/opener";
import { createNote } from "../notes";
import { createTask } from "../tasks";
import { requestBrowserPane, webLinkAddress } from "../terminal";
import { writeAttachment } from "../files";
import { call } from "../lib/bridgeCall";
import { registerShareOpener } from "../toasts";
import { registerAppView } from "../workspace";
import { parseShareList, type ShareItem, type ShareList } from "./history";

export type ShareView = "share" | "notifications" | "files" | "settings";

interface PanelState {
  open: boolean;
  view: ShareView;
  /** The phone notification the notifications view opens on, highlighted. */
  focusKey: string | null;
}

interface HistoryState {
  list: ShareList | null;
  loadError: string | null;
  busy: boolean;
  error: string | null;
}

let panel: PanelState = { open: false, view: "share", focusKey: null };
let history: HistoryState = { list: null, loadError: null, busy: false, error: null };
const listeners = new Set<() => void>();
const announce = () => {
  for (const l of [...listeners]) l();
};
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

export const sharePanelState = () => panel;
export const shareHistoryState = () => history;
export const useSharePanel = () => useSyncExternalStore(subscribe, sharePanelState);
export const useShareHistory = () => useSyncExternalStore(subscribe, shareHistoryState);

function setPanel(next: Partial<PanelState>) {
  panel = { ...panel, ...next };
  announce();
}
function setHistory(next: Partial<HistoryState>) {
  history = { ...history, ...next };
  announce();
}

export function openSharePanel(view?: ShareView, focusKey?: string): void {
  setPanel({ open: true, ...(view ? { view } : {}), ...(focusKey !== undefined ? { focusKey } : {}) });
}
export const closeSharePanel = () => setPanel({ open: false });
export const toggleSharePanel = () => (panel.open ? closeSharePanel() : openSharePanel());
export const setShareView = (view: ShareView) => setPanel({ view, ...(view !== "notifications" ? { focusKey: null } : {}) });

// --- the newest item from the phone the panel has shown ----------------------

const SEEN_KEY = "orvex.share.seenAt";
export const WIDTH_KEY = "orvex.share.panelWidth";

export function seenAt(): number {
  const v = Number(localStorage.getItem(SEEN_KEY));
  return Number.isFinite(v) ? v : 0;
}
/** Only ever raises the mark; every listener of the page hears it. */
export function raiseSeenAt(at: number): void {
  if (at <= seenAt()) return;
  localStorage.setItem(SEEN_KEY, String(at));
  announce();
}
export const newestFromPhone = (items: readonly ShareItem[]) => items.filter((i) => i.direction === "in").reduce((m, i) => Math.max(m, i.at), 0);
export const hasNewFromPhone = (list: ShareList | null) => !!list && newestFromPhone(list.items) > seenAt();

// --- loading and actions -----------------------------------------------------

const messageOf = (error: unknown, fallback = "Something went wrong") => {
  const m = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return m.trim() || fallback;
};

export async function loadShareHistory(): Promise<void> {
  try {
    const list = parseShareList(await invoke("mobile_share_list", {}));
    setHistory({ list, loadError: null });
    if (panel.open) raiseSeenAt(newestFromPhone(list.items));
  } catch (error) {
    if (!history.list) setHistory({ loadError: messageOf(error) });
    else console.warn("Share: could not load the history", error);
  }
}

/** Runs one action of the panel at a time; a failure goes to the error line. */
export async function runShareAction(action: () => Promise<unknown>): Promise<boolean> {
  if (history.busy) return false;
  setHistory({ busy: true, error: null });
  try {
    await action();
    return true;
  } catch (error) {
    setHistory({ error: messageOf(error) });
    return false;
  } finally {
    setHistory({ busy: false });
  }
}
export const clearShareError = () => setHistory({ error: null });
export const showShareError = (message: string) => setHistory({ error: message });

export const markShare = (ids: string[], flags: { pinned?: boolean; saved?: boolean }) => invoke("mobile_share_mark", { ids, ...flags });
export const removeShare = (ids: string[]) => invoke("mobile_share_remove", { ids });
export const clearShares = async () => ((await invoke("mobile_share_clear", {})) as { freed: number }).freed;
export const shareStorage = async () => (await invoke("mobile_share_storage", {})) as { historyBytes: number; filesBytes: number; files: number };
export const setShareLimit = (limit: number) => invoke("mobile_share_set_limit", { limit });
export const sendShareText = (text: string, options: { clipboard?: boolean; open?: boolean } = {}) =>
  invoke("mobile_share_send_text", { text, clipboard: !!options.clipboard, ...(options.open ? { open: true } : {}) });
export const sendShareClipboard = () => invoke("mobile_share_send_clipboard", {});
export const sendShareFiles = (paths: string[], caption: string | null) => invoke("mobile_share_send_files", { paths, caption });
export const listPhoneFiles = (path: string, offset: number) => invoke("mobile_phone_files_list", { path, offset });
export const askPhoneForFiles = (paths: string[]) => invoke("mobile_phone_files_send", { paths });
export const openShareFile = (path: string) => invoke("open_path_with_default_app", { path });
export const revealShareFile = (path: string) => invoke("reveal_path", { path });

/** A row's link in the system's default browser or in Orvex's own browser pane (web links only). */
export async function openShareLink(link: string, where: "default" | "orvex"): Promise<void> {
  const address = webLinkAddress(link.trim());
  if (!address) throw new Error("Only web links open in a browser");
  if (where === "orvex") requestBrowserPane(address);
  else await openUrl(address);
}
export const copyShareText = (text: string) => copyText(text);
/** A received or sent picture onto the clipboard as an image. */
export async function copySharePicture(path: string): Promise<void> {
  const response = await fetch(convertFileSrc(path));
  if (!response.ok) throw new Error("Couldn't read the picture");
  await copyImage(await response.blob());
}
/** A row's content as a new note (titled from the content) or a new task of no project. */
export const addShareNote = (content: string) => createNote({ body: content });
export const addShareTask = (content: string) => createTask({ body: content, status: "todo", projectCwd: null });

/** The file dialog of "Attach files": several files, no folders. */
export async function pickFilesToSend(): Promise<string[]> {
  const picked = await call<unknown>("plugin:dialog|open", { options: { multiple: true, directory: false, title: "Send to your phone" } } as never);
  if (typeof picked === "string") return [picked];
  return Array.isArray(picked) ? picked.filter((p): p is string => typeof p === "string") : [];
}

const MAX_PASTE_BYTES = 20 * 1024 * 1024;

/** Saves pasted files as attachments and answers their paths; a file over 20 MiB fails before any is saved. */
export async function savePastedFiles(files: readonly File[]): Promise<string[]> {
  const big = files.find((f) => f.size > MAX_PASTE_BYTES);
  if (big) throw new Error(`${big.name || "That file"} is too big to paste. Use Files… instead.`);
  const paths: string[] = [];
  for (const file of files) {
    const data = await readFileAsBase64(file);
    if (data === undefined) throw new Error(`Couldn't read ${file.name || "that file"}`);
    paths.push(await writeAttachment(file.name || "pasted-file", data));
  }
  return paths;
}

const SAME_DROP_MS = 250;
let lastDrop = -Infinity;
/** A drop counts once: another within 250 ms of the previous one is dropped. */
export function takeDrop(now = performance.now()): boolean {
  if (now - lastDrop < SAME_DROP_MS) return false;
  lastDrop = now;
  return true;
}

// --- contributions of other features -----------------------------------------

let notificationsView: ComponentType<{ focusKey: string | null }> | null = null;
let phoneStatusLine: ComponentType<{ onError(text: string): void }> | null = null;
/** The phone notifications view (its own feature) shown in the Notifications tab. */
export function registerPhoneNotificationsView(view: ComponentType<{ focusKey: string | null }> | null): void {
  notificationsView = view;
  announce();
}
export const phoneNotificationsView = () => notificationsView;
/** The phone status line ("Find my phone") of the PC-control feature, in Settings → Phone. */
export function registerPhoneStatusLine(view: ComponentType<{ onError(text: string): void }> | null): void {
  phoneStatusLine = view;
  announce();
}
export const phoneStatusLineView = () => phoneStatusLine;

let installed = false;
/** Listens for history changes and notification clicks and registers the panel's openers. */
export function installShare(): void {
  if (installed) return;
  installed = true;
  listen("orvex-share-changed", () => void loadShareHistory());
  listen<unknown>("orvex-share-open", (payload) => {
    if (!document.hasFocus()) return;
    const p = payload as { view?: unknown; key?: unknown } | null;
    if (p && p.view === "notifications" && typeof p.key === "string" && p.key) openSharePanel("notifications", p.key);
    else openSharePanel();
  });
  registerShareOpener(() => openSharePanel("share"));
  registerAppView("share", { open: () => openSharePanel(), close: closeSharePanel, shown: () => panel.open, subscribe });
}
