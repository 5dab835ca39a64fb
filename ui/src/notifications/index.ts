// Whether and how the user is alerted: project notification preferences and
// mutes, the notification project registry, sound cues, and the phone banners.

export * from "./projectPrefs";
export * from "./phoneBanners";
export { announceUpdate, initSounds, playCue, setSoundsEnabled, soundSwitch, soundsEnabled, SOUNDS_EVENT, type SoundCue } from "./sounds";
export { inboxUnseenAlert } from "./alerts";
export { installNotifications } from "./install";
export * from "./center";
