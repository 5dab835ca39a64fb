// The settings feature's public face: opening and closing settings, the
// navigation, the page registry other features register their pages in, the
// shared row controls.
// The view itself (`SettingsView`, with the built-in pages) loads on demand.

export { selectSettingsSection, settingsSection, useSettingsSection } from "./state";
export { groupedSections, isSettingsSection, sectionDescription, sectionLabel, SECTION_TABLE, SETTINGS_GROUPS } from "./sections";
export { hiddenSettingIds, searchSettings, SETTINGS_INDEX, type SettingsIndexEntry, type SettingsSearchResult } from "./searchIndex";
export { registerSettingsPage, settingsPageFor, type SettingsHostData, type SettingsPageEntry, type SettingsPageProps, type SettingsSessionRow } from "./registry";
export { CONNECTIONS_BLOCKS, registerConnectionsBlock, type ConnectionsBlockId } from "./connectionsBlocks";
export { SettingsNavigation } from "./views/SettingsNavigation";
export { ControlError, GroupHeading, PageHeader, Row, SecondaryButton, SectionCard, Segmented, Slider, Toggle } from "./views/controls";
export { Select, type SelectOption } from "./views/Select";
export { usePreference } from "./views/usePreference";
export { ModelTargetRow, targetNotes, type TargetAccount } from "./views/ModelTargetRow";
export { activityNotesPref, desktopNotificationsPref, notificationPermission, notificationPermissionState, provideSettingsSwitch, setPromptImproverCards, linkPreviewModePref, linkCardStylePref, type ContributedSwitch, type SettingsSwitch } from "./neighbours";

/** Loads the settings view module (and registers the built-in pages). */
export const loadSettingsView = () => import("./views/SettingsView");
export { DEFAULT_NOTES_INSTRUCTIONS, readSessionOverviewAi, subscribeSessionOverviewAi, type SessionOverviewAiSettings } from "./chatSettings";
