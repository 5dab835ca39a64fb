// The one awaited dialog of the front end: confirmations and messages through
// the native dialog of the framework, titled "Orvex" unless told otherwise.

import { call } from "./bridgeCall";

export type DialogKind = "info" | "warning" | "error";

export interface DialogOptions {
  message: string;
  kind?: DialogKind;
  /** A confirmation when given: the dialog offers this button beside the cancel button. */
  confirmLabel?: string;
  cancelLabel?: string;
  /** The window title; "Orvex" unless a dialog names its own. */
  title?: string;
}

/**
 * Shows the dialog and resolves once it closes: true only when the confirm
 * button was pressed. A message (no confirm label) resolves true when
 * acknowledged; a refused, closed or failed dialog resolves false.
 */
export async function showDialog({ message, kind = "info", confirmLabel, cancelLabel = "Cancel", title = "Orvex" }: DialogOptions): Promise<boolean> {
  const args: Record<string, unknown> = { message, title, kind };
  if (confirmLabel) args.buttons = { OkCancelCustom: [confirmLabel, cancelLabel] };
  let answer: unknown;
  try {
    answer = await call("plugin:dialog|message", args);
  } catch {
    return false;
  }
  if (!confirmLabel) return answer === true || answer === "Ok" || answer === "Yes" || answer === undefined || answer === null;
  return answer === true || answer === confirmLabel || answer === "Ok" || answer === "Yes";
}

/** A confirmation: resolves true only for the confirm button. */
export function confirmDialog(message: string, confirmLabel = "OK", kind: DialogKind = "warning"): Promise<boolean> {
  return showDialog({ message, kind, confirmLabel });
}
