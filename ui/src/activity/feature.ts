// The activity feature's life in a window: the tracker switch it gives the
// settings, the tracker pass over the window's sessions, the notes agent
// told the combined switch at start and on every change, the view offered
// only while the tracker is on, and the Ask chats' instructions on their
// turns.

import { addTurnSection, appCommandLine } from "../turns";
import { provideSettingsSwitch } from "../settings";
import { provideFeatureServices } from "../workspace";
import { askChatList, askInstructions } from "./askChats";
import { activityClient, tzOffsetMin } from "./client";
import { activityNotesPref, activityTrackerPref, notesAgentWanted } from "./preferences";
import { readActivity } from "./read";
import { offerActivityView } from "./surface";
import { createActivityTracker, recordAll, type TrackedSession } from "./tracker";

export interface ActivityFeatureHost {
  /** The tracker was switched off: the view closes and its tab goes. */
  closeView(): void;
}

/** Starts the feature in this window; the returned function stops it. */
export function startActivityFeature(host: ActivityFeatureHost): () => void {
  const tracker = createActivityTracker();
  const configure = () => {
    activityClient.configureAgent(notesAgentWanted()).catch(() => console.warn("activity: could not configure notes agent"));
  };
  const applyTracker = (on: boolean) => {
    if (!on) {
      tracker.reset();
      host.closeView();
    }
    offerActivityView(on);
    configure();
  };
  provideSettingsSwitch("activityTracker", activityTrackerPref);
  offerActivityView(activityTrackerPref.load());
  configure();
  const stops = [activityTrackerPref.subscribe(applyTracker), activityNotesPref.subscribe(configure)];
  provideFeatureServices({
    sessionsChanged(sessions: readonly TrackedSession[]) {
      if (!activityTrackerPref.load()) return;
      recordAll(tracker.pass(sessions, Date.now(), tzOffsetMin()), activityClient.record);
    },
  });
  stops.push(
    addTurnSection(async (session) => (askChatList.has(session.id) ? { text: askInstructions(await appCommandLine(), Date.now(), tzOffsetMin()), appAccess: true } : null)),
  );
  return () => {
    for (const stop of stops) stop();
    provideFeatureServices({ sessionsChanged: undefined });
    provideSettingsSwitch("activityTracker", null);
    offerActivityView(false);
  };
}

/** The reader behind the app action "activity.read". */
export const activityReader = {
  get tzOffsetMin() {
    return tzOffsetMin();
  },
  read: (input: Record<string, unknown>, tz: number) => readActivity(activityClient, input, tz),
};
