// Sending text or files to the paired phone; the outcome is the app's share
// toast (ui/src/toasts), whose success offers "Show" to open the Share panel.

import { invoke } from "../bridge/core";
import { setPhoneTextSender } from "../browser";
import { showToast } from "../toasts";

export { currentToast, dismissToast, setToastHovered, showToast, subscribeToast, TOAST_MS, type ShareToast as PhoneToast } from "../toasts";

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
