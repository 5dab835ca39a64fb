// Review state of sessions: the ordered queue of review work and its change event.
export {
  REVIEW_CHANGED_EVENT,
  hasPendingReviewWork,
  notifyReviewChanged,
  onReviewChanged,
  openCheckpointTurns,
  pendingReviewWork,
  runReviewTask,
} from "./queue";
