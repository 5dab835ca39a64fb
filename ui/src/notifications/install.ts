// Start-up of the notifications feature in a workspace page.

import { setUpdateAnnouncer } from "../updates";
import { announceUpdate, initSounds } from "./sounds";

export function installNotifications(): void {
  initSounds();
  setUpdateAnnouncer((version) => void announceUpdate(version));
}
