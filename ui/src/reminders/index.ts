// Reminders: the preset times, the window's reminder client and hook, and the "Due reminders" panel.
export { formatReminderTime, reminderPresetItems, reminderPresetTime, type ReminderPresetId, type ReminderPresetItem } from "./presets";
export { clearReminders, createReminderClient, deliveryPreferences, dueReminders, listReminders, setReminders, REMINDER_TOAST_TITLE, type ReminderClient, type ReminderHost, type SessionReminder } from "./reminders";
export { useSessionReminders, type SessionReminders } from "./useSessionReminders";
export { DueRemindersPanel, type DueRemindersPanelProps } from "./views/DueRemindersPanel";
