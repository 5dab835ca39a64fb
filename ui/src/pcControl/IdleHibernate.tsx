// "Hibernate when idle": the toggle in every chat footer and the countdown
// notice at the bottom centre of each workspace window.

import { Moon } from "../lib/icons";
import type { WindowOverlayProps } from "../workspace";
import { countdownText, setIdleHibernate, useIdleCountdown, useIdleHibernateArmed } from "./idleHibernate";

const ON_TITLE = "Hibernate when idle is on: the computer hibernates once no chat has worked for 2 minutes. Click to turn off.";
const OFF_TITLE = "Hibernate when idle: hibernate once no chat has worked for 2 minutes";

export function IdleHibernateToggle() {
  const on = useIdleHibernateArmed();
  return (
    <button
      type="button"
      className="usage-control pc-hibernate-toggle"
      aria-pressed={on}
      aria-label={on ? undefined : "Hibernate when idle"}
      data-idle-hibernate
      data-in-use={on || undefined}
      title={on ? ON_TITLE : OFF_TITLE}
      onClick={() => void setIdleHibernate(!on)}
    >
      <Moon size={12} aria-hidden />
      {on && <span>Hibernate when idle</span>}
    </button>
  );
}

/** A chat works while it is busy, runs a turn another program started or has background tasks. */
const working = (s: WindowOverlayProps["sessions"][number]) =>
  !!s.busy || !!s.externalTurnId || !!(s as { backgroundTasks?: unknown[] }).backgroundTasks?.length;

export function IdleHibernateCountdown({ sessions }: WindowOverlayProps) {
  const seconds = useIdleCountdown(sessions.some(working));
  if (seconds === null) return null;
  return (
    <div className="pc-hibernate-notice" role="alert" data-idle-hibernate-notice>
      <Moon size={14} aria-hidden />
      <span>{countdownText(seconds)}</span>
      <button type="button" className="share-button" onClick={() => void setIdleHibernate(false)}>
        Cancel
      </button>
    </div>
  );
}
