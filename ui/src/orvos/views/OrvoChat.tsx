// The frame of an orvo's conversation in the workspace: a header with the
// orvo's mascot, name and activity, the overview toggle and the settings
// button; and the orvo overlays (settings dialog, overview panel), which the
// window hosts once wherever orvos are opened from.

import { useMemo } from "react";
import { PanelRight, Settings } from "../../lib/icons";
import { PixelMascot } from "../../mascots";
import { orvoProfile, orvoSessionStatus, orvoStatusLabels, type StatusSession } from "../roster";
import { openOrvoDetails, openOrvoSettings, useOrvoDetailsOpen, useOrvoRoster } from "../state";
import { OrvoDetailsHost } from "./OrvoDetailsPanel";
import { OrvoSettingsHost } from "./OrvoSettingsDialog";

export function OrvoChatHeader({ orvoId, session }: { orvoId: string; session: StatusSession }) {
  const entry = useOrvoRoster().find((e) => e.id === orvoId);
  const details = useOrvoDetailsOpen();
  if (!entry) return null;
  const profile = orvoProfile(entry);
  const { status, activity } = orvoSessionStatus(session);
  return (
    <header className="orvo-chat-header" data-orvo-chat-header={orvoId}>
      <PixelMascot name={profile.mascot} color={profile.color} status={status} className="size-5 shrink-0" />
      <span className="orvo-chat-name" data-working={status === "working" || undefined}>
        {profile.name}
      </span>
      <span className="orvo-chat-activity" data-orvo-status={status}>
        {activity ?? orvoStatusLabels[status]}
      </span>
      <span className="orvo-chat-actions">
        <button
          type="button"
          className="project-row-button"
          aria-label="Orvo overview"
          title="Overview"
          aria-pressed={details === orvoId}
          onClick={() => openOrvoDetails(details === orvoId ? null : orvoId)}
        >
          <PanelRight size={14} />
        </button>
        <button type="button" className="project-row-button" aria-label="Orvo settings" title="Settings" onClick={() => openOrvoSettings(orvoId)}>
          <Settings size={14} />
        </button>
      </span>
    </header>
  );
}

/** The shown orvo as the title bar offers it: its name, its overview toggle and its settings. */
export function useOrvoTitle(orvoId: string | null) {
  const entry = useOrvoRoster().find((e) => e.id === orvoId);
  const details = useOrvoDetailsOpen();
  return useMemo(() => {
    if (!entry) return null;
    const open = details === entry.id;
    return {
      orvo: { name: orvoProfile(entry).name },
      overviewOpen: open,
      toggleOverview: () => openOrvoDetails(open ? null : entry.id),
      openSettings: () => openOrvoSettings(entry.id),
    };
  }, [entry, details]);
}

/** The orvo settings dialog and overview panel, shown when asked for. */
export function OrvoOverlays() {
  return (
    <>
      <OrvoSettingsHost />
      <OrvoDetailsHost />
    </>
  );
}
