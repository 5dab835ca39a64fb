// Whether the Inbox shows over the workspace.

import { createShownFlag } from "../lib/shownFlag";

const flag = createShownFlag();

export const subscribeInboxShown = flag.subscribe;
export const openInbox = () => flag.set(true);
export const closeInbox = () => flag.set(false);
export const inboxOpen = flag.get;

// The linked work-item panel: a chat's linked GitHub item over the workspace's right side.

export interface LinkedPanelRequest {
  target: { kind: string; repo: string; number: number; url: string };
  /** The chat's folder, where the item is read. */
  cwd: string;
}

let linked: LinkedPanelRequest | null = null;
const linkedListeners = new Set<() => void>();
const setLinked = (next: LinkedPanelRequest | null) => {
  linked = next;
  for (const l of [...linkedListeners]) l();
};

export const openLinkedWorkItem = (request: LinkedPanelRequest) => setLinked(request);
export const closeLinkedWorkItem = () => setLinked(null);
export const linkedWorkItemShown = () => linked;
export function subscribeLinkedWorkItem(listener: () => void): () => void {
  linkedListeners.add(listener);
  return () => linkedListeners.delete(listener);
}
