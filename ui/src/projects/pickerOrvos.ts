// The orvos the project pickers offer beside the projects. The orvos feature
// registers the source at start, so the pickers never import upward.

import type { ReactNode } from "react";

export interface PickerOrvo {
  id: string;
  name: string;
  /** What the orvo is doing, for labels ("idle" while it rests). */
  status: string;
  /** The orvo's mascot. */
  icon: ReactNode;
}

export interface PickerOrvos {
  orvos: readonly PickerOrvo[];
  /** The orvo whose view is shown, if any. */
  activeId: string | null;
  open(id: string): void;
  /** Offered when new orvos can be made. */
  create?(): void;
}

type Source = () => PickerOrvos | null;
let source: Source = () => null;

/** Sets the hook that gives the pickers their orvos; call it once at start, before any picker draws. */
export function setPickerOrvosSource(next: Source | null): void {
  source = next ?? (() => null);
}

/** The registered orvos (a hook: the source reads its stores). Null without orvos. */
export function usePickerOrvos(): PickerOrvos | null {
  const value = source();
  return value && value.orvos.length > 0 ? value : null;
}

/** The orvos whose names hold the query, case-insensitively. */
export function matchingOrvos(orvos: readonly PickerOrvo[], query: string): PickerOrvo[] {
  const q = query.trim().toLowerCase();
  return q ? orvos.filter((o) => o.name.toLowerCase().includes(q)) : [...orvos];
}

/** The switcher's accessible label. */
export function switcherLabel(o: { action: string; projectLabel: string | null; orvo?: { name: string; status: string } | null }): string {
  if (o.orvo) return `${o.action}, current orvo ${o.orvo.name}, ${o.orvo.status}`;
  return `${o.action}, current project ${o.projectLabel ?? "Choose project"}`;
}

/** The switcher's action: switching, or moving an item (a note by default) to a project. */
export function switcherAction(mode: "switch" | "move", hasProject: boolean, itemKind = "note"): string {
  if (mode === "switch") return "Switch project";
  return hasProject ? `Move ${itemKind} to project` : `Choose project for ${itemKind}`;
}
