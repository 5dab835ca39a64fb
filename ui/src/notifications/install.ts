// Start-up of the notifications feature in a workspace page (the sound player
// and the update cue), and the publisher that keeps the center's list in step
// with the phone, which the window's phone bridge runs while it is mounted.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { projectName } from "../lib/paths";
import { updatesAnnouncer } from "./updateCue";
import { applyPhoneAction, notificationCenterItems, phoneFeedItems, readPhoneAction, subscribeNotificationCenter } from "./center";
import { initSounds } from "./sounds";

export const MOBILE_NOTIFICATIONS_EVENT = "orvex-mobile-notifications";

/** Publishes the center's list for the phone now and after every change, and applies the phone's edits; gives the stop. */
export function publishNotificationCenter(names = { project: projectName, model: (id: string) => id }): () => void {
  let stopped = false;
  const publish = () => {
    const items = phoneFeedItems(notificationCenterItems(), names);
    call("mobile_notifications_publish", { items }).catch((e: unknown) => {
      if (!stopped) console.warn("Phone notification publish failed", e);
    });
  };
  publish();
  const unsubscribe = subscribeNotificationCenter(publish);
  const unlisten = listen(MOBILE_NOTIFICATIONS_EVENT, (payload: unknown) => {
    const action = readPhoneAction(payload);
    if (action) applyPhoneAction(action);
  });
  return () => {
    stopped = true;
    unsubscribe();
    unlisten();
  };
}

export function installNotifications(): void {
  initSounds();
  updatesAnnouncer();
}
