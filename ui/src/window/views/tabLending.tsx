// A workspace tab lent to another place of the window: the Session Manager's
// side pane shows the tab that holds the opened conversation. The tab's
// panes stay the same mounted elements (a chat keeps its scroll, a terminal
// its screen, an editor its unsaved text); only their container moves into
// the borrower's element, and back when the loan ends.

import { useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { createPortal } from "react-dom";

let loan: { tabId: string; host: HTMLElement } | null = null;
const listeners = new Set<() => void>();
const notify = () => {
  for (const l of [...listeners]) l();
};
const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => void listeners.delete(l);
};

/** Shows the tab inside `host` until the returned function ends the loan (one loan at a time). */
export function lendTab(tabId: string, host: HTMLElement): () => void {
  const mine = { tabId, host };
  loan = mine;
  notify();
  return () => {
    if (loan !== mine) return;
    loan = null;
    notify();
  };
}

/** The host a tab is lent to now, or null while it is at home. */
export function useTabLoan(tabId: string): HTMLElement | null {
  return useSyncExternalStore(subscribe, () => (loan?.tabId === tabId ? loan.host : null));
}

/** The body of a workspace tab: drawn at home, or inside the host the tab is lent to. */
export function LendableTabBody({ tabId, children }: { tabId: string; children: ReactNode }) {
  const home = useRef<HTMLDivElement | null>(null);
  const [body] = useState(() => {
    const el = document.createElement("div");
    el.className = "workspace-tab-body";
    el.dataset.workspaceTabBody = tabId;
    return el;
  });
  const host = useTabLoan(tabId);
  useLayoutEffect(() => {
    const place = host ?? home.current;
    if (place && body.parentNode !== place) place.appendChild(body);
  }, [host, body]);
  useLayoutEffect(() => () => body.remove(), [body]);
  return <div ref={home} className="workspace-tab-home">{createPortal(children, body)}</div>;
}
