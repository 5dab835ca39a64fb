// The cue of an available update, installed into the updater.

import { setUpdateAnnouncer } from "../updates";
import { announceUpdate } from "./sounds";

export function updatesAnnouncer(): void {
  setUpdateAnnouncer((version) => void announceUpdate(version));
}
