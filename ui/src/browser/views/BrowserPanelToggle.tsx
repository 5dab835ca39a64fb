// The chat composer's switch of the browser side panel, pressed while the
// panel is open; its title names the state it goes to and the shortcut.

import { useSyncExternalStore } from "react";
import { Globe } from "../../lib/icons";
import { shortcutLabel, subscribeShortcuts } from "../../keys";
import { getBrowserState, subscribeBrowser, togglePanel } from "../store";

const COMMAND = "App: Toggle Browser Panel";

export function BrowserPanelToggle({ onDone }: { onDone?(): void }) {
  const open = useSyncExternalStore(subscribeBrowser, () => getBrowserState().panelOpen);
  const shortcut = useSyncExternalStore(subscribeShortcuts, () => shortcutLabel(COMMAND));
  const title = `${open ? "Hide" : "Show"} Browser panel${shortcut ? ` (${shortcut})` : ""}`;
  return (
    <button
      type="button"
      className="composer-icon-pill"
      aria-label="Browser panel"
      aria-pressed={open}
      title={title}
      data-browser-panel-toggle
      onClick={() => {
        togglePanel();
        onDone?.();
      }}
    >
      <Globe size={13} />
    </button>
  );
}
