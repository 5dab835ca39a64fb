// The window-wide gestures on web links: which link an event is on, the
// background-tab toast, and the view counter that tells whether a browser
// view is on screen.

import { addBackgroundTab, selectTab } from "./store";
import { showBrowser } from "../terminal";

export interface LinkUnderPointer {
  href: string;
  text: string;
}

const EDITORS = "textarea, input, .cm-editor, .orvex-terminal, .xterm";

/** The web link an event is on, or null (handled events, editors, terminals and non-web links have none). */
export function linkOfEvent(event: Event): LinkUnderPointer | null {
  if (event.defaultPrevented) return null;
  let target = event.target as Node | null;
  if (target && target.nodeType === Node.TEXT_NODE) target = target.parentElement;
  if (!(target instanceof Element)) return null;
  if (target.closest(EDITORS)) return null;
  const editable = target.closest("[contenteditable]");
  if (editable && editable.getAttribute("contenteditable") !== "false") return null;
  const anchor = target.closest("a[href]") as HTMLAnchorElement | null;
  if (!anchor) return null;
  const href = anchor.href || anchor.getAttribute("href") || "";
  try {
    const url = new URL(href);
    if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  } catch {
    return null;
  }
  const text = (anchor.textContent ?? "").replace(/\s+/g, " ").trim();
  return { href, text: text || href };
}

// ---- browser views on screen ----

let activeViews = 0;
/** A browser view counts itself while it is shown; returns the release. */
export function holdBrowserViewActive(): () => void {
  activeViews += 1;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    activeViews -= 1;
  };
}
export const browserViewActive = () => activeViews > 0;

// ---- the background-tab toast ----

export interface BackgroundToast {
  tab: number;
  count: number;
}

export const TOAST_MS = 6000;
let toast: BackgroundToast | null = null;
let timer: ReturnType<typeof setTimeout> | undefined;
const toastListeners = new Set<() => void>();
const setToast = (next: BackgroundToast | null) => {
  toast = next;
  for (const l of [...toastListeners]) l();
};

export const backgroundToast = () => toast;
export function subscribeBackgroundToast(listener: () => void): () => void {
  toastListeners.add(listener);
  return () => toastListeners.delete(listener);
}

export function toastText(count: number): string {
  return count === 1 ? "Opened in a background tab" : `Opened ${count} background tabs`;
}

/** Restarts the toast's full time (after the pointer left it). */
export function restartToastTimer(): void {
  clearTimeout(timer);
  if (toast) timer = setTimeout(() => setToast(null), TOAST_MS);
}
/** Holds the toast (the pointer is over it). */
export function holdToast(): void {
  clearTimeout(timer);
}
export function dismissToast(): void {
  clearTimeout(timer);
  setToast(null);
}
export function showToastTab(): void {
  const shown = toast;
  dismissToast();
  if (!shown) return;
  selectTab(shown.tab);
  showBrowser();
}

/** Opens a web address in a background tab, telling so unless a browser view is on screen. */
export function openInBackgroundTab(address: string): number | null {
  const tab = addBackgroundTab(address);
  if (tab === null) return null;
  if (!browserViewActive()) {
    setToast({ tab, count: (toast?.count ?? 0) + 1 });
    restartToastTimer();
  }
  return tab;
}
