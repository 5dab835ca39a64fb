// The inbox's actions menu: marking everything read, and muting or resuming
// the notifications of the inbox's projects, with the way to their settings.

import { useState } from "react";
import { MuteChoiceItems, notificationProjectsForPaths, projectMuted, saveProjectPrefs, useProjectPrefs } from "../../notifications";

export interface InboxActionsProps {
  /** The folders the inbox lists. */
  paths: readonly string[];
  anyUnread: boolean;
  /** Marks every listed item read; false when the read state could not be saved. */
  onMarkAllRead(): void;
  onOpenNotificationSettings?: () => void;
}

export function InboxActions({ paths, anyUnread, onMarkAllRead, onOpenNotificationSettings }: InboxActionsProps) {
  const [open, setOpen] = useState(false);
  const [muting, setMuting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { preferences } = useProjectPrefs();
  const projects = notificationProjectsForPaths(paths);
  const ids = projects.map((p) => p.id);
  const muted = projects.filter((p) => projectMuted(preferences[p.id])).length;
  const close = () => {
    setOpen(false);
    setMuting(false);
    setError(null);
  };
  const resume = () => {
    const failed = saveProjectPrefs(
      projects.filter((p) => projectMuted(preferences[p.id])).map((p) => p.id),
      { mutedUntil: undefined },
    );
    if (failed) setError(failed);
    else close();
  };
  return (
    <span className="inbox-actions">
      <button type="button" aria-label="Inbox actions" title="Inbox actions" aria-haspopup="menu" aria-expanded={open} onClick={() => (open ? close() : setOpen(true))}>
        ⋯
      </button>
      {open && (
        <div className="inbox-menu inbox-actions-menu" role="menu" aria-label="Inbox actions">
          <div className="inbox-menu-heading">Inbox</div>
          <div className="inbox-actions-summary">{`${projects.length} ${projects.length === 1 ? "project" : "projects"} · ${muted} muted`}</div>
          <button type="button" role="menuitem" disabled={!anyUnread} onClick={() => (onMarkAllRead(), close())}>
            Mark all as read
          </button>
          <div className="inbox-menu-separator" role="separator" />
          <button type="button" role="menuitem" aria-haspopup="menu" aria-expanded={muting} disabled={!ids.length} onClick={() => setMuting((v) => !v)}>
            Mute all projects
          </button>
          {muting && (
            <div className="inbox-actions-sub" role="group" aria-label="Mute all projects">
              <MuteChoiceItems
                projectIds={ids}
                formTitle="Mute all projects"
                onDone={close}
                renderItem={({ key, label, onClick }) => (
                  <button key={key} type="button" role="menuitem" onClick={onClick}>
                    {label}
                  </button>
                )}
              />
            </div>
          )}
          <button type="button" role="menuitem" disabled={muted === 0} onClick={resume}>
            Resume muted projects
          </button>
          {onOpenNotificationSettings && (
            <button type="button" role="menuitem" onClick={() => (close(), onOpenNotificationSettings())}>
              Notification settings…
            </button>
          )}
          {error && (
            <p className="inbox-error" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
    </span>
  );
}
