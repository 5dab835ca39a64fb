// Agent-input notices: which pending notices show, by the notification
// preferences of their session's project.

export interface AgentInputNotice {
  session: { id: string; cwd: string; title?: string };
  kind: string;
  requestId: string;
  label: string;
}

export const noticeKey = (n: AgentInputNotice) => `${n.session.id}:${n.kind}:${n.requestId}`;

/** The notification state of one project for one category. */
export interface ProjectNotificationState {
  /** Muted until the project is resumed. */
  mutedUntilResumed: boolean;
  /** The category is switched off. */
  categoryOff: boolean;
  /** The latest of the resume time, the end of a mute and the time the category was switched on (ms). */
  quietPoint: number;
}

/** A notice shows when nothing silences it now and it was first drawn after the quiet point. */
export function noticeAllowed(state: ProjectNotificationState | null, firstDrawnAt: number, now: number): boolean {
  if (!state) return true;
  if (state.mutedUntilResumed || state.categoryOff) return false;
  return now > state.quietPoint && firstDrawnAt > state.quietPoint;
}
