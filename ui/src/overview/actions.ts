// What the overview's rows do outside the overview: jump to a message of the
// chat and open a file.

import { clearReveal, pendingReveal, requestReveal } from "../chat";
import { currentRootActions } from "../workspace";
import { fileEntry } from "../workspace";
import { isPathWithin } from "../lib/paths";

export const JUMP_FAILED = "That message isn't in the loaded chat.";

/** Asks the chat to show a block (finding the quote in it); false when the chat could not. */
export function jumpToBlock(sessionId: string, blockId: string, quote = ""): boolean {
  const request = requestReveal(sessionId, blockId, quote);
  if (pendingReveal(sessionId)?.token !== request.token) return true;
  clearReveal(sessionId, request.token);
  return false;
}

export function openChatFile(path: string, cwd: string): void {
  const absolute = path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path) || !cwd || cwd === "~" ? path : `${cwd.replace(/\/+$/, "")}/${path}`;
  currentRootActions()?.tabs.openEntry(fileEntry(absolute, cwd));
}

/** A file's folder relative to the chat's folder ("\" read as "/"), "" at its top; null outside it. */
export function folderInChat(path: string, cwd: string): string | null {
  const p = path.replace(/\\/g, "/");
  const root = cwd.replace(/\\/g, "/").replace(/\/+$/, "");
  const rel = p.startsWith("/") || /^[A-Za-z]:\//.test(p) ? (isPathWithin(p, root) ? p.slice(root.length + 1) : null) : p;
  if (rel === null) return null;
  const at = rel.lastIndexOf("/");
  return at < 0 ? "" : rel.slice(0, at);
}
