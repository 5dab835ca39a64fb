// The "Orvos" settings page: showing orvos on the rail, pinning them to the
// icon rail, and one row per orvo with its sidebar switch and a reset.

import { useState } from "react";
import { showDialog } from "../../lib/dialog";
import { prefs } from "../../lib/preferences";
import { PixelMascot } from "../../mascots";
import { Row, SecondaryButton, SectionCard, Toggle, usePreference, type SettingsPageProps } from "../../settings";
import { resetOrvoSoul } from "../files";
import { defaultOrvoName, joinOrvoNames, orvoProfile, updateOrvo, type OrvoEntry } from "../roster";
import { useOrvoRoster } from "../state";

function OrvoSettingsRow({ entry }: { entry: OrvoEntry }) {
  const profile = orvoProfile(entry);
  const [error, setError] = useState<string | null>(null);
  const reset = async () => {
    const yes = await showDialog({
      title: `Reset ${profile.name} to its defaults?`,
      message: `Its soul goes back to the default and its name to ${defaultOrvoName(entry.mascot)}. Changes to its soul can't be recovered.\n\nIts conversation, projects, memory and habits will be kept.`,
      kind: "warning",
      confirmLabel: "Reset Orvo",
    });
    if (!yes) return;
    try {
      await resetOrvoSoul(entry.id);
      setError(null);
    } catch (e) {
      setError(`Could not reset the Orvo. ${e instanceof Error ? e.message : String(e)}`);
    }
  };
  return (
    <Row
      label={
        <span className="orvo-settings-name">
          <PixelMascot name={profile.mascot} color={profile.color} still className="size-4 shrink-0" />
          {profile.name}
        </span>
      }
      description={error ?? (profile.projects.length ? `Works on ${joinOrvoNames(profile.projects)}` : "No projects yet")}
    >
      <Toggle
        label="Show Orvo spawned session on the sidebar"
        checked={entry.showStartedSessionsInSidebar ?? false}
        onChange={(v) => updateOrvo(entry.id, (e) => ({ ...e, showStartedSessionsInSidebar: v }))}
      />
      <SecondaryButton onClick={() => void reset()}>Reset to defaults</SecondaryButton>
    </Row>
  );
}

export function OrvosSettingsPage(_: SettingsPageProps) {
  const [enabled, setEnabled] = usePreference(prefs.orvosEnabled);
  const [pinned, setPinned] = usePreference(prefs.railOrvosPinned);
  const roster = useOrvoRoster();
  return (
    <>
      <SectionCard title="Orvos">
        <Row id="orvos-enabled" label="Show orvos" description="Agents of your own on the project rail. Each works on the projects you give it, remembers what matters and picks up habits it runs on its own. Turn this off to hide them.">
          <Toggle label="Show orvos" checked={enabled} onChange={setEnabled} />
        </Row>
        <Row id="rail-orvos-pinned" label="Pin orvos to the icon rail" description="When the project rail is collapsed to icons, show each Orvo at the top of the rail, above a divider, instead of inside the project picker.">
          <Toggle label="Pin orvos to the icon rail" checked={pinned} onChange={setPinned} disabled={!enabled} />
        </Row>
      </SectionCard>
      <SectionCard
        id="orvo-list"
        title="Your orvos"
        description="Choose whether new sessions started by each Orvo appear in the sidebar. Hidden sessions remain saved and can be opened from the Orvo's chat. Add a Orvo with the plus on the rail and choose its projects from its details."
      >
        {roster.length === 0 && <div className="orvo-settings-hint">No orvos yet.</div>}
        {roster.map((e) => (
          <OrvoSettingsRow key={e.id} entry={e} />
        ))}
      </SectionCard>
    </>
  );
}
