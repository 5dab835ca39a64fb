// The notice a workspace page shows once after its display process crashed
// and the core reloaded or rebuilt the window.

import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import { call } from "../lib/bridgeCall";
import { X } from "../lib/icons";
import { StackLayer } from "../lib/popover/layers";

export const RECOVERY_NOTICE_MS = 8000;

let recoveryAnswer: Promise<boolean> | null = null;

/** Asks the core once per page load; every later asker gets the same answer, a failed call counts as false. */
export function takeWebviewRecovery(): Promise<boolean> {
  recoveryAnswer ??= call("take_webview_recovery").then(
    (answer) => answer === true,
    () => false,
  );
  return recoveryAnswer;
}

/** Forgets the page's answer (tests start each case as a new page load). */
export function resetWebviewRecoveryForTests(): void {
  recoveryAnswer = null;
}

export function WebviewRecoveryNotice() {
  const [shown, setShown] = useState(false);

  useEffect(() => {
    let mounted = true;
    void takeWebviewRecovery().then((recovered) => {
      if (mounted && recovered) setShown(true);
    });
    return () => {
      mounted = false;
    };
  }, []);

  useEffect(() => {
    if (!shown) return;
    const timer = window.setTimeout(() => setShown(false), RECOVERY_NOTICE_MS);
    return () => window.clearTimeout(timer);
  }, [shown]);

  if (!shown) return null;
  return createPortal(
    <section
      role="status"
      aria-label="Orvex reloaded"
      style={{ zIndex: StackLayer.toast, width: "min(420px, calc(100vw - 24px))" }}
      className="fixed bottom-4 left-1/2 flex -translate-x-1/2 items-center gap-3 rounded-lg border border-white/10 bg-neutral-900/95 px-4 py-3 text-sm text-neutral-100 shadow-lg"
    >
      <p className="flex-1">Orvex reloaded after its display crashed. Unsent text was kept.</p>
      <button
        type="button"
        aria-label="Dismiss"
        title="Dismiss"
        onClick={() => setShown(false)}
        className="rounded p-1 opacity-70 hover:opacity-100"
      >
        <X size={14} />
      </button>
    </section>,
    document.body,
  );
}
