// Which chats have a Session overview: not an orvo's own chat, not an inbox
// question and not a session on a remote machine.

import { isOrvoSession, isRemoteFolder } from "../sessionStore";

export function overviewOffered(session: { id: string; cwd: string; inboxAsk?: unknown }): boolean {
  return !isOrvoSession(session.id) && !session.inboxAsk && !isRemoteFolder(session.cwd);
}
