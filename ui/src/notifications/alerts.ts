// The alerts other features raise through this one: new unseen inbox items
// and new activity on a chat's linked GitHub item.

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

/** The "linkedActivity" cue for a chat's linked item; true when the preferences let it through. */
export function linkedActivityAlert(alert: InboxAlert): boolean {
  const project = notificationProjectForInboxItem(alert.item);
  return playCue("linkedActivity", { projectId: project.id, category: alert.category, occurredAt: alert.time });
}
