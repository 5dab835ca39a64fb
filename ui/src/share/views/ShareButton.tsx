// The title bar's "Share with your phone": a dot for new items from the
// phone, pressed while the panel is open.

import { useEffect } from "react";
import { SmartPhone } from "../../lib/icons";
import { hasNewFromPhone, loadShareHistory, toggleSharePanel, useShareHistory, useSharePanel } from "../state";

export function ShareButton() {
  const { open } = useSharePanel();
  const { list } = useShareHistory();
  useEffect(() => void loadShareHistory(), []);
  const fresh = hasNewFromPhone(list) && !open;
  return (
    <button
      type="button"
      className="title-bar-button"
      aria-label={fresh ? "Share with your phone, new items" : "Share with your phone"}
      title="Share with your phone"
      aria-pressed={open}
      data-active={open || undefined}
      data-share-button
      data-no-drag
      onClick={toggleSharePanel}
    >
      <SmartPhone size={14} />
      {fresh && <span className="title-bar-button-dot" aria-hidden />}
    </button>
  );
}
