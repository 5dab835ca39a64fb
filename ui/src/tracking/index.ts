// Completion tracking and shell notices: unseen completions, reply counts,
// attention notifications and the resource-pressure rule.
export {
  busyIds,
  createAttentionNotifier,
  createReplyCounter,
  createUnseenTracker,
  initialPressure,
  isCalm,
  needsApproval,
  nextPressureState,
  pressureReasons,
  untrackedIds,
  type AttentionEvent,
  type AttentionTrigger,
  type PressureSample,
  type PressureState,
  type TrackedSession,
} from "./tracking";
export { useAttentionNotifier, useReplyCounts, useUnseenCompletions } from "./hooks";
