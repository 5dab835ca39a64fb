// Where a clicked web link opens: http and https only, in the program's
// browser pane or with the system's opener, as the user chose. Every
// clickable web link of the front end (terminal output, chats, notes,
// previews) goes through `openWebLink`.

import { openUrl } from "../lib/drag/opener";
import { prefs } from "../lib/preferences";

export const OPEN_IN_BROWSER_EVENT = "orvex:open-in-browser";
export const SHOW_BROWSER_EVENT = "orvex:show-browser";

/** The address when it is an http or https link, else null. */
export function webLinkAddress(uri: string): string | null {
  let url: URL;
  try {
    url = new URL(uri);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}

/** Asks the browser pane to open an address. */
export function requestBrowserPane(address: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_IN_BROWSER_EVENT, { detail: address }));
}

/** Asks for the full-page browser view. */
export function showBrowser(): void {
  window.dispatchEvent(new CustomEvent(SHOW_BROWSER_EVENT));
}

/** Calls back with every web address asked to open in a browser pane; returns the unsubscription. */
export function watchBrowserPaneRequests(callback: (address: string) => void): () => void {
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail === "string" && webLinkAddress(detail)) callback(detail);
  };
  window.addEventListener(OPEN_IN_BROWSER_EVENT, listener);
  return () => window.removeEventListener(OPEN_IN_BROWSER_EVENT, listener);
}

export function watchShowBrowser(callback: () => void): () => void {
  window.addEventListener(SHOW_BROWSER_EVENT, callback);
  return () => window.removeEventListener(SHOW_BROWSER_EVENT, callback);
}

/** Opens a web link where the user's link target says; anything but http(s) is ignored. */
export function openWebLink(uri: string): void {
  const address = /^https?:\/\//i.test(uri) ? webLinkAddress(uri) : null;
  if (!address) return;
  if (prefs.terminalLinkTarget.load() === "orvex") {
    requestBrowserPane(address);
    return;
  }
  openUrl(address).catch((error: unknown) => console.error("Failed to open web link:", error));
}
