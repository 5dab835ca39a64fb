// The window's watch over the phone mirror that turns new phone
// notifications into silent desktop banners, folded per app.

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { advancePhoneBanners, flushPhoneBanners, newPhoneBannerState, phoneBannersEnabled, readPhoneListing, type Banner } from "./phoneBanners";

export interface BannerGate {
  desktopNotificationsEnabled(): boolean;
  /** The share panel shows its "Notifications" view in a focused window. */
  notificationsViewInFocus(): boolean;
}

/** Starts the watch; gives the stop. Gated banners are dropped, the state still advances. */
export function phone_banner_watcher(gate: BannerGate, now: () => number = Date.now): () => void {
  const state = newPhoneBannerState();
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  let latest = 0;
  let stopped = false;
  const show = (b: Banner | null) => {
    if (!b || stopped || !phoneBannersEnabled() || !gate.desktopNotificationsEnabled() || gate.notificationsViewInFocus()) return;
    call("show_notification", { sessionId: b.clickId, title: b.title, subtitle: b.subtitle, body: b.body, sound: false }).catch(() => undefined);
  };
  const refresh = () => {
    const ticket = ++latest;
    call<unknown>("mobile_phone_notifications_list").then(
      (answer) => {
        if (stopped || ticket !== latest) return;
        const listing = readPhoneListing(answer);
        if (!listing) return;
        const step = advancePhoneBanners(state, listing, now());
        step.banners.forEach(show);
        for (const [pkg, at] of step.flushAt) {
          if (timers.has(pkg)) continue;
          timers.set(
            pkg,
            setTimeout(() => {
              timers.delete(pkg);
              show(flushPhoneBanners(state, pkg, now()));
            }, Math.max(0, at - now())),
          );
        }
      },
      () => undefined,
    );
  };
  refresh();
  const unlisten = listen("orvex-phone-notifications-changed", refresh);
  return () => {
    stopped = true;
    for (const t of timers.values()) clearTimeout(t);
    timers.clear();
    void Promise.resolve(unlisten).then((u) => (typeof u === "function" ? u() : undefined));
  };
}
