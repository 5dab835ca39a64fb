// Opening a link found in terminal output: http and https only, in the
// program's browser pane or with the system's opener, as the user chose.

import { openUrl } from "../lib/drag/opener";
import { prefs } from "../lib/preferences";

export const OPEN_IN_BROWSER_EVENT = "orvex:open-in-browser";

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

export function openTerminalLink(uri: string): void {
  const address = webLinkAddress(uri);
  if (!address) return;
  if (prefs.terminalLinkTarget.load() === "orvex") {
    window.dispatchEvent(new CustomEvent(OPEN_IN_BROWSER_EVENT, { detail: address }));
    return;
  }
  openUrl(address).catch((error: unknown) => console.error("Failed to open web link:", error));
}
