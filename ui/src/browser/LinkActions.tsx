// The window's handler of web link gestures: a right-click on a link opens
// "Link actions", a middle click or a Ctrl- or Meta-click opens it in a
// background tab (a middle press never starts auto-scroll), and the toast
// that tells of background tabs. Mounted once in the window's root.

import { useEffect, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { StackLayer } from "../lib/popover";
import { ContextMenu, type MenuEntry } from "../files";
import { openUrl } from "../lib/drag/opener";
import { requestBrowserPane } from "../terminal";
import { copyToClipboard, sendToPhone } from "./store";
import {
  backgroundToast,
  dismissToast,
  holdToast,
  linkOfEvent,
  openInBackgroundTab,
  restartToastTimer,
  showToastTab,
  subscribeBackgroundToast,
  toastText,
  type LinkUnderPointer,
} from "./linkGestures";

export const LINK_ACTIONS: MenuEntry[] = [
  { kind: "item", id: "orvex", label: "Open in Orvex browser" },
  { kind: "item", id: "background", label: "Open in background tab" },
  { kind: "item", id: "default", label: "Open in default browser" },
  { kind: "sep" },
  { kind: "item", id: "copy", label: "Copy link" },
  { kind: "item", id: "copyText", label: "Copy link text" },
  { kind: "sep" },
  { kind: "item", id: "phone", label: "Send to phone" },
];

export function runLinkAction(id: string, link: LinkUnderPointer): void {
  if (id === "orvex") requestBrowserPane(link.href);
  else if (id === "background") openInBackgroundTab(link.href);
  else if (id === "default") void openUrl(link.href).catch(() => undefined);
  else if (id === "copy") void copyToClipboard(link.href).catch(() => undefined);
  else if (id === "copyText") void copyToClipboard(link.text).catch(() => undefined);
  else if (id === "phone") void sendToPhone(link.href, "Link");
}

export function LinkActions() {
  const [menu, setMenu] = useState<{ link: LinkUnderPointer; x: number; y: number } | null>(null);
  const toast = useSyncExternalStore(subscribeBackgroundToast, backgroundToast);
  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      const link = linkOfEvent(e);
      if (!link) return;
      e.preventDefault();
      setMenu({ link, x: e.clientX, y: e.clientY });
    };
    const onOpen = (e: MouseEvent) => {
      const gesture = e.type === "auxclick" ? e.button === 1 : e.button === 0 && (e.ctrlKey || e.metaKey);
      if (!gesture) return;
      const link = linkOfEvent(e);
      if (!link) return;
      e.preventDefault();
      e.stopPropagation();
      openInBackgroundTab(link.href);
    };
    const onPress = (e: MouseEvent) => {
      if (e.button === 1 && linkOfEvent(e)) e.preventDefault();
    };
    window.addEventListener("contextmenu", onMenu);
    window.addEventListener("click", onOpen, true);
    window.addEventListener("auxclick", onOpen, true);
    window.addEventListener("mousedown", onPress, true);
    return () => {
      window.removeEventListener("contextmenu", onMenu);
      window.removeEventListener("click", onOpen, true);
      window.removeEventListener("auxclick", onOpen, true);
      window.removeEventListener("mousedown", onPress, true);
    };
  }, []);
  return (
    <>
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          width={220}
          items={LINK_ACTIONS}
          ariaLabel="Link actions"
          onPick={(id) => {
            const link = menu.link;
            setMenu(null);
            runLinkAction(id, link);
          }}
          onClose={() => setMenu(null)}
        />
      )}
      {toast &&
        createPortal(
          <div className="toast-host" aria-live="polite" style={{ top: 12, right: 12, width: "min(320px, calc(100vw - 24px))", zIndex: StackLayer.toast }}>
            <div className="toast-card" role="status" data-background-toast onPointerEnter={holdToast} onPointerLeave={restartToastTimer}>
              <span className="toast-message">{toastText(toast.count)}</span>
              <button type="button" className="toast-button" onClick={showToastTab}>Show</button>
              <button type="button" className="toast-button" onClick={dismissToast}>Dismiss</button>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
