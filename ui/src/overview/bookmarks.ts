// The chat view's ways into the overview's bookmarks: a turn's bookmark
// button, the Bookmark choice for selected text, and the live bookmarks the
// transcript marks.

import type { TranscriptBlock } from "../transcript/reducer";
import { subscribePanel, panelSnapshot, updatePanel } from "./panelClient";
import { addBookmark, firstLine, type PanelDocument } from "./panelDoc";
import { openOnTab } from "./viewPrefs";

/** A turn's button: removes the turn's plain bookmarks when it has any, else bookmarks its first block. */
export function bookmarkTurn(sessionId: string, turnBlocks: readonly TranscriptBlock[], now = Date.now()): Promise<unknown> {
  const ids = new Set(turnBlocks.map((b) => b.id));
  const first = turnBlocks[0];
  if (!first) return Promise.resolve();
  const marked = panelSnapshot(sessionId).data.bookmarks.some((b) => !b.quote && ids.has(b.blockId));
  if (!marked) openOnTab("bookmarks");
  return updatePanel(sessionId, (doc) => {
    if (doc.bookmarks.some((b) => !b.quote && ids.has(b.blockId))) {
      return { ...doc, bookmarks: doc.bookmarks.filter((b) => b.quote || !ids.has(b.blockId)) };
    }
    return addBookmark(doc, first.id, firstLine(typeof first.text === "string" ? first.text : ""), now);
  }).catch((error) => console.warn("Couldn't save the bookmark", error));
}

/** The Bookmark choice for selected reply text. */
export function bookmarkSelection(sessionId: string, blockId: string, quote: string, now = Date.now()): Promise<unknown> {
  if (!blockId || !quote.trim()) return Promise.resolve();
  openOnTab("bookmarks");
  return updatePanel(sessionId, (doc) => addBookmark(doc, blockId, "", now, quote)).catch((error) => console.warn("Couldn't save the bookmark", error));
}

/** The blocks that carry a bookmark without a quote. */
export const bookmarkedBlocks = (doc: PanelDocument): Set<string> => new Set(doc.bookmarks.filter((b) => !b.quote).map((b) => b.blockId));

/** The quoted bookmarks of a session from the live panel client. */
export function quotedBookmarkSource(sessionId: string, listener: (quotes: { blockId: string; quote: string }[]) => void): () => void {
  const tell = (doc: PanelDocument) => listener(doc.bookmarks.flatMap((b) => (b.quote ? [{ blockId: b.blockId, quote: b.quote }] : [])));
  const snap = panelSnapshot(sessionId);
  if (snap.loaded) tell(snap.data);
  return subscribePanel(sessionId, tell);
}
