// The activity feature's public face: its start in a window, the Activity
// view's surface, the Ask chats' list and picker entries, the reader of
// "activity.read", and the notes agent's status line.

export { startActivityFeature, activityReader, type ActivityFeatureHost } from "./feature";
export { ActivitySurface, openActivity, closeActivity, activityOpen } from "./surface";
export { askChatList, askEntries, askInstructions, pruneAskIds, type AskChatList, type AskEntry } from "./askChats";
export { statusLine } from "./status";
export { activityTrackerPref } from "./preferences";
export type { AskPanelProps, AskStatus } from "./views/AskPanel";
export type { ActivityViewProps } from "./views/ActivityView";
