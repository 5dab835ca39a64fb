// The tracker commands answer in the shared work-item records.
export type { TrackerComment, TrackerDetails, TrackerDiff, TrackerItem, TrackerPerson, TrackerThread } from "../github";
