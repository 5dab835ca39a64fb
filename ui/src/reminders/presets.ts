// The times a reminder can be set for: in one or three hours, this evening,
// tomorrow morning, next Monday morning. Calendar presets move by local
// days, so a daylight-saving change keeps 9:00 and 18:00 on the clock.

export type ReminderPresetId = "reminder:1h" | "reminder:3h" | "reminder:evening" | "reminder:tomorrow" | "reminder:next-week";

const HOUR = 3_600_000;

function atLocal(now: Date, addDays: number, hour: number): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + addDays, hour, 0, 0, 0).getTime();
}

/** The due time a preset gives now, or undefined (an unknown id, or a calendar time already past). */
export function reminderPresetTime(id: string, now: Date = new Date()): number | undefined {
  const t = now.getTime();
  let due: number;
  switch (id) {
    case "reminder:1h":
      return t + HOUR;
    case "reminder:3h":
      return t + 3 * HOUR;
    case "reminder:evening":
      due = atLocal(now, 0, 18);
      break;
    case "reminder:tomorrow":
      due = atLocal(now, 1, 9);
      break;
    case "reminder:next-week":
      due = atLocal(now, (8 - now.getDay()) % 7 || 7, 9);
      break;
    default:
      return undefined;
  }
  return due > t ? due : undefined;
}

const clock = (time: number) => {
  const d = new Date(time);
  return `${d.getHours()}:${String(d.getMinutes()).padStart(2, "0")}`;
};

export interface ReminderPresetItem {
  id: ReminderPresetId;
  label: string;
  disabled?: boolean;
}

/** The preset menu as it reads now. */
export function reminderPresetItems(now: Date = new Date()): ReminderPresetItem[] {
  const t = now.getTime();
  return [
    { id: "reminder:1h", label: `In 1 hour (${clock(t + HOUR)})` },
    { id: "reminder:3h", label: `In 3 hours (${clock(t + 3 * HOUR)})` },
    { id: "reminder:evening", label: "This evening (18:00)", ...(reminderPresetTime("reminder:evening", now) === undefined ? { disabled: true } : {}) },
    { id: "reminder:tomorrow", label: "Tomorrow (9:00)" },
    { id: "reminder:next-week", label: "Next week (Mon 9:00)" },
  ];
}

/** A due time in the user's locale: weekday, month, day, hour and minutes. */
export function formatReminderTime(time: number, locale?: string): string {
  return new Date(time).toLocaleString(locale, { weekday: "short", month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}
