// Bookmarked quotes of a session, marked in its transcript through the
// highlight registry under "orvex-bookmark-quote".

import { listen } from "../bridge/core";
import { call } from "../lib/bridgeCall";
import { quoteRange } from "./pulse";
import { registry } from "./searchHighlight";
import type { TranscriptBlock } from "../transcript/reducer";

export const BOOKMARK_QUOTE = "orvex-bookmark-quote";

export interface BookmarkQuote {
  blockId: string;
  quote: string;
}

/** Calls the listener with a session's quoted bookmarks now and on every change; returns the unsubscribe. */
export type BookmarkSource = (sessionId: string, listener: (bookmarks: BookmarkQuote[]) => void) => () => void;

/** The quoted bookmarks of a stored panel document (its `bookmarks` list); anything malformed reads as none. */
export function quotedBookmarks(data: unknown): BookmarkQuote[] {
  let doc = data;
  if (typeof doc === "string") {
    try {
      doc = JSON.parse(doc);
    } catch {
      return [];
    }
  }
  const list = (doc as { bookmarks?: unknown } | null)?.bookmarks;
  if (!Array.isArray(list)) return [];
  return list.flatMap((b) => {
    const { blockId, quote } = (b ?? {}) as { blockId?: unknown; quote?: unknown };
    return typeof blockId === "string" && blockId && typeof quote === "string" && quote.trim() ? [{ blockId, quote }] : [];
  });
}

/** Reads the stored panel and reads it again whenever the core says it changed. */
const storedPanelSource: BookmarkSource = (sessionId, listener) => {
  let live = true;
  let request = 0;
  const read = () => {
    const mine = ++request;
    call<{ data?: string } | null>("session_panel_get", { sessionId }).then(
      (panel) => live && mine === request && listener(quotedBookmarks(panel?.data)),
      () => live && mine === request && listener([]),
    );
  };
  read();
  let unlisten: (() => void) | undefined;
  try {
    unlisten = listen<string>("orvex:session-panel-changed", (id) => id === sessionId && read());
  } catch {
    unlisten = undefined;
  }
  return () => {
    live = false;
    unlisten?.();
  };
};

let source: BookmarkSource = storedPanelSource;

/** The session overview's live panel data takes the place of the stored read. */
export function setBookmarkSource(next: BookmarkSource): void {
  source = next;
}

export const subscribeBookmarkQuotes: BookmarkSource = (sessionId, listener) => source(sessionId, listener);


/** The ranges of each bookmark's quote inside the first element of its block that holds it. */
export function bookmarkRanges(root: Element, bookmarks: readonly BookmarkQuote[]): Range[] {
  const out: Range[] = [];
  for (const b of bookmarks) {
    for (const item of root.querySelectorAll("[data-block-ids]")) {
      if (!item.getAttribute("data-block-ids")!.split(" ").includes(b.blockId)) continue;
      const range = quoteRange(item, b.quote);
      if (range) {
        out.push(range);
        break;
      }
    }
  }
  return out;
}

// Several transcripts can be on screen: the registry entry holds the ranges of all of them.
const byView = new Map<object, Range[]>();
function paint(): void {
  const reg = registry();
  if (!reg) return;
  const all = [...byView.values()].flat();
  const H = (globalThis as unknown as { Highlight: new (...r: Range[]) => unknown }).Highlight;
  if (all.length) reg.set(BOOKMARK_QUOTE, new H(...all));
  else reg.delete(BOOKMARK_QUOTE);
}

/** Marks one view's quotes; returns how many were found. */
export function applyBookmarkHighlights(view: object, root: Element, bookmarks: readonly BookmarkQuote[]): number {
  const ranges = bookmarkRanges(root, bookmarks);
  byView.set(view, ranges);
  paint();
  return ranges.length;
}

export function clearBookmarkHighlights(view: object): void {
  if (byView.delete(view)) paint();
}

/**
 * The bookmark buttons of the chat view: a turn's button, the Bookmark choice
 * for selected text and the turns shown as bookmarked. The session overview
 * feature supplies them; without it the chat offers no bookmarks.
 */
export interface ChatBookmarks {
  offered(session: { id: string; cwd: string; inboxAsk?: unknown }): boolean;
  bookmarkTurn(sessionId: string, blocks: readonly TranscriptBlock[]): void;
  bookmarkSelection(sessionId: string, blockId: string, text: string): void;
  subscribeBookmarked(sessionId: string, listener: (blockIds: ReadonlySet<string>) => void): () => void;
}

let chatBookmarks: ChatBookmarks | null = null;

export function setChatBookmarks(next: ChatBookmarks | null): void {
  chatBookmarks = next;
}

export const currentChatBookmarks = (): ChatBookmarks | null => chatBookmarks;
