// The place under the list of paired phones where the PC-control feature
// shows its sections (the phone-controlled apps and minimal mode). Shown
// only while a phone is paired.

import type { ComponentType } from "react";

const sections: ComponentType[] = [];
const listeners = new Set<() => void>();

export function registerPairedPhoneSection(component: ComponentType): () => void {
  sections.push(component);
  for (const l of [...listeners]) l();
  return () => {
    const at = sections.indexOf(component);
    if (at >= 0) sections.splice(at, 1);
    for (const l of [...listeners]) l();
  };
}

export const pairedPhoneSections = (): readonly ComponentType[] => sections;

export function subscribePairedPhoneSections(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
