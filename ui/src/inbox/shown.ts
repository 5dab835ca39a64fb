// Whether the Inbox shows over the workspace.

import { createShownFlag } from "../lib/shownFlag";

const flag = createShownFlag();

export const subscribeInboxShown = flag.subscribe;
export const openInbox = () => flag.set(true);
export const closeInbox = () => flag.set(false);
export const inboxOpen = flag.get;
