// The two switches of the activity log, kept in the window's local storage
// as "1" or "0" ("true" also reads on): the tracker (on unless turned off)
// and the AI notes (off until the user opts in, since prompts and reply
// excerpts then go to Antigravity's service). Saving dispatches the
// switch's window event.

import { prefs } from "../lib/preferences";
import { activityNotesPref } from "../settings";

export const activityTrackerPref = prefs.activityTrackerEnabled;

export { activityNotesPref };

/** Whether the notes agent should run: both switches on. */
export const notesAgentWanted = (): boolean => activityTrackerPref.load() && activityNotesPref.load();
