// The alerts other features raise through this one: new unseen inbox items.

import { notificationProjectForInboxItem, type InboxItemProjectFacts } from "./projectPrefs";
import { playCue } from "./sounds";

export interface InboxAlert {
  item: InboxItemProjectFacts;
  category: "pullRequests" | "issues";
  time: number;
}

/** The "inboxUnseen" cue for the item's project; true when the preferences let it through. */
export function inboxUnseenAlert(alert: InboxAlert): boolean {
  const project = notificationProjectForInboxItem(alert.item);
  return playCue("inboxUnseen", { projectId: project.id, category: alert.category, occurredAt: alert.time });
}
