// Whether and how the user is alerted: project notification preferences and
// mutes, the notification project registry, sound cues, and the phone banners.

export * from "./projectPrefs";
export * from "./phoneBanners";
export { announceUpdate, initSounds, playCue, setSoundsEnabled, soundSwitch, soundsEnabled, SOUNDS_EVENT, type SoundCue } from "./sounds";
export { inboxUnseenAlert, linkedActivityAlert } from "./alerts";
export { installNotifications, publishNotificationCenter } from "./install";
export * from "./center";
export * from "./agentEvents";
export { phone_banner_watcher, type BannerGate } from "./bannerWatcher";
export { NotificationBell, centerAge, useNotificationCenter } from "./views/NotificationCenter";
export { PhoneNotificationsView, phoneNoticeAge, usePhoneBannersSwitch, PHONE_NOTIFICATIONS_EVENT, type PhoneNotificationsViewProps } from "./views/PhoneNotificationsView";
export { NotificationMenu, type NotificationMenuProps } from "./views/NotificationMenu";
export { applyMuteChoice, CustomMuteForm, MuteChoiceItems, MuteControl, ProjectNotificationsSection, projectCategories, requestProjectNotificationSettings, useProjectPrefs, saveProjectPrefs, MUTE_HINT } from "./views/MuteControls";
