// Sending text or files to the paired phone, and the one-line toast that
// tells how it went: one toast at a time, cleared after 3.5 s unless the
// pointer rests on it.

import { invoke } from "../bridge/core";
import { setPhoneTextSender } from "../browser";

export interface PhoneToast {
  id: number;
  ok: boolean;
  message: string;
}

export const TOAST_MS = 3500;

let toast: PhoneToast | null = null;
let nextId = 0;
let timer: ReturnType<typeof setTimeout> | null = null;
let hovered = false;
const listeners = new Set<() => void>();

const announce = () => {
  for (const l of [...listeners]) l();
};

function arm(): void {
  if (timer) clearTimeout(timer);
  timer = null;
  if (!toast || hovered) return;
  const id = toast.id;
  timer = setTimeout(() => {
    if (toast?.id === id) dismissToast();
  }, TOAST_MS);
}

/** A new toast replaces the one shown. */
export function showToast(ok: boolean, message: string): PhoneToast {
  toast = { id: ++nextId, ok, message };
  arm();
  announce();
  return toast;
}

export function dismissToast(): void {
  if (timer) clearTimeout(timer);
  timer = null;
  if (!toast) return;
  toast = null;
  announce();
}

/** The pointer over the toast holds it; leaving restarts the full time. */
export function setToastHovered(on: boolean): void {
  hovered = on;
  arm();
}

export const currentToast = (): PhoneToast | null => toast;

export function subscribeToast(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const failure = (error: unknown) => {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.trim() || "Couldn't send it";
};

/** Sends the trimmed text (a blank text does nothing); answers whether it went. */
export async function sendTextToPhone(text: string, label = "Text"): Promise<boolean> {
  const body = text.trim();
  if (!body) return false;
  try {
    await invoke("mobile_share_send_text", { text: body, clipboard: false });
    showToast(true, `${label} sent to your phone`);
    return true;
  } catch (error) {
    showToast(false, failure(error));
    return false;
  }
}

// The browser's menus send links and texts through this sender.
setPhoneTextSender((text, label) => sendTextToPhone(text, label));

export async function sendFilesToPhone(paths: readonly string[]): Promise<boolean> {
  if (!paths.length) return false;
  try {
    await invoke("mobile_share_send_files", { paths: [...paths] });
    showToast(true, paths.length === 1 ? "File sent to your phone" : `${paths.length} files sent to your phone`);
    return true;
  } catch (error) {
    showToast(false, failure(error));
    return false;
  }
}
