// What a lead's Focus pane shows of its orchestration run: a compact tree of
// its agents above the chat. The orchestration feature registers it at start;
// until then a pane shows none.
import type { ComponentType } from "react";

/** `onLeave` leaves Focus: an agent opened from the tree shows beside its lead in the workspace. */
export type FocusLeadAgents = ComponentType<{ sessionId: string; onLeave?(): void }>;

let view: FocusLeadAgents | null = null;

export function registerFocusLeadAgents(next: FocusLeadAgents | null): void {
  view = next;
}

export const focusLeadAgents = (): FocusLeadAgents | null => view;
