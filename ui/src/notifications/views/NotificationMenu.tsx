// The Inbox button's notification menu: muting the known projects'
// notifications (or resuming them) and the way to the notification settings.

import { useState } from "react";
import { Bell, BellOff } from "../../lib/icons";
import { Popover } from "../../lib/popover";
import { notificationProjectsForPaths, projectMuted } from "../projectPrefs";
import { MuteChoiceItems, saveProjectPrefs, useProjectPrefs } from "./MuteControls";

export interface NotificationMenuProps {
  at: { x: number; y: number };
  /** The known project folders whose notifications the menu mutes. */
  folders: readonly string[];
  onOpenSettings?(): void;
  onClose(): void;
}

export function NotificationMenu({ at, folders, onOpenSettings, onClose }: NotificationMenuProps) {
  const { preferences } = useProjectPrefs();
  const [muting, setMuting] = useState(false);
  const ids = notificationProjectsForPaths(folders).map((p) => p.id);
  const muted = ids.filter((id) => projectMuted(preferences[id]));
  return (
    <Popover anchor={at} side="bottom" align="start" width={240} onDismiss={onClose} role="menu" aria-label="Notifications" className="notification-menu">
      <div className="menu-list">
        {muted.length > 0 && (
          <button
            type="button"
            role="menuitem"
            className="menu-item"
            onClick={() => {
              if (!saveProjectPrefs(muted, { mutedUntil: undefined })) onClose();
            }}
          >
            <span className="menu-item-label">
              <Bell size={13} aria-hidden /> Resume notifications
            </span>
          </button>
        )}
        <button type="button" role="menuitem" className="menu-item" disabled={ids.length === 0} aria-expanded={muting} onClick={() => setMuting((v) => !v)}>
          <span className="menu-item-label">
            <BellOff size={13} aria-hidden /> Mute notifications
          </span>
        </button>
        {muting && (
          <div role="group" aria-label="Mute notifications" className="notification-menu-sub">
            <MuteChoiceItems
              projectIds={ids}
              onDone={onClose}
              renderItem={({ key, label, onClick }) => (
                <button key={key} type="button" role="menuitem" className="menu-item" onClick={onClick}>
                  <span className="menu-item-label">{label}</span>
                </button>
              )}
            />
          </div>
        )}
        {onOpenSettings && (
          <>
            <div className="menu-separator" role="separator" />
            <button
              type="button"
              role="menuitem"
              className="menu-item"
              onClick={() => {
                onClose();
                onOpenSettings();
              }}
            >
              <span className="menu-item-label">Notification settings…</span>
            </button>
          </>
        )}
      </div>
    </Popover>
  );
}
