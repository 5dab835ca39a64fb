// PC control from the phone: its settings sections under the paired phones
// (the apps the phone can control, then minimal mode).

import { registerPairedPhoneSection } from "../mobile";
import { MinimalModePanel } from "./MinimalModePanel";
import { PhoneAppsPanel } from "./PhoneAppsPanel";
import "./pcControl.css";

export { readMinimalList, readPhoneApps } from "./client";

/** Registers the sections; called once at start. */
export function installPcControl(): () => void {
  const apps = registerPairedPhoneSection(PhoneAppsPanel);
  const minimal = registerPairedPhoneSection(MinimalModePanel);
  return () => {
    apps();
    minimal();
  };
}
