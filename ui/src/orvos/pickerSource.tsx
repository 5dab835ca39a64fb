// The orvos as the project pickers list them: shown while orvos are on, each
// with its mascot and what it is doing.

import { prefs } from "../lib/preferences";
import { PixelMascot } from "../mascots";
import type { PickerOrvos } from "../projects";
import { usePreference } from "../settings";
import { orvoProfile } from "./roster";
import { newOrvo, openOrvo, useOrvoRoster } from "./state";
import { useOrvoRailData } from "./railState";

export function usePickerOrvosSource(): PickerOrvos | null {
  const [enabled] = usePreference(prefs.orvosEnabled);
  const roster = useOrvoRoster();
  const rail = useOrvoRailData();
  if (!enabled) return null;
  return {
    activeId: rail.activeId,
    orvos: roster.map((entry) => {
      const profile = orvoProfile(entry);
      const state = rail.states[entry.id];
      return {
        id: entry.id,
        name: profile.name,
        status: state?.activity ?? "idle",
        icon: <PixelMascot name={profile.mascot} color={profile.color} status={state?.status ?? "idle"} className="size-4 shrink-0" />,
      };
    }),
    open: openOrvo,
    create: () => void newOrvo(),
  };
}
