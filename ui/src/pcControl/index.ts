// PC control from the phone: its settings sections under the paired phones
// (the apps the phone can control, then minimal mode), the phones' status in
// the share panel, and "Hibernate when idle" in the chat footers with its
// countdown over each workspace window.

import { hasBridge } from "../bridge/core";
import { registerPairedPhoneSection } from "../mobile";
import { registerPhoneStatusLine } from "../share";
import { registerFooterStart } from "../usage";
import { registerWindowOverlay } from "../workspace";
import { IdleHibernateCountdown, IdleHibernateToggle } from "./IdleHibernate";
import { MinimalModePanel } from "./MinimalModePanel";
import { PhoneAppsPanel } from "./PhoneAppsPanel";
import { PhoneStatusStrip } from "./PhoneStatusStrip";
import "./pcControl.css";

export { readMinimalList, readPhoneApps } from "./client";

/** Registers the sections; called once at start. */
export function installPcControl(): () => void {
  const apps = registerPairedPhoneSection(PhoneAppsPanel);
  const minimal = registerPairedPhoneSection(MinimalModePanel);
  registerPhoneStatusLine(PhoneStatusStrip);
  const toggle = hasBridge() ? registerFooterStart(IdleHibernateToggle) : () => undefined;
  const countdown = hasBridge() ? registerWindowOverlay(IdleHibernateCountdown) : () => undefined;
  return () => {
    apps();
    minimal();
    registerPhoneStatusLine(null);
    toggle();
    countdown();
  };
}
