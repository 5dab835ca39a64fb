// The Session overview of a chat: its panel document and metadata clients,
// the Summary, Timeline, Bookmarks and Files changed tabs, the label, the AI
// writers with their jobs and the Auto scheduler, and the context cards a
// chat continued elsewhere starts from.

import { setBookmarkSource, setChatBookmarks } from "../chat";
import { setContextCards } from "../turns";
import { currentSessionHost, onSessionHostChange, registerSessionPaneAside, type SessionHost } from "../workspace";
import { bookmarkedBlocks, bookmarkSelection, bookmarkTurn, quotedBookmarkSource } from "./bookmarks";
import { buildCard, continuationMessage, estimateCard, quickCard } from "./cards";
import { chatOfSession, setChatSource, startAutoScheduler } from "./jobs";
import { watchVisibleChats } from "./lastSeen";
import { subscribeMetadata } from "./metadata";
import { overviewOffered } from "./offered";
import { subscribePanel } from "./panelClient";
import { openOnTab, toggleOverview } from "./viewPrefs";
import { OverviewAside } from "./views/SessionOverview";

export { allMetadata, getMetadata, labelForDisplay, loadMetadataList, metadataVersion, saveMetadata, subscribeMetadata, type MetadataRecord } from "./metadata";
export { buildCard, continuationMessage, digest, estimateCard, quickCard } from "./cards";
export { updateSummary, tidySummary, undoTidy, writeLabel } from "./jobs";
export { overviewOffered } from "./offered";

/** Opens the Session overview beside the focused chat, on its Summary. */
export const openSessionOverview = (): void => openOnTab("summary");

let installed = false;

/** Puts the overview beside every chat that has one and connects the chat's bookmarks and the continued chats' cards. */
export function installSessionOverview(): void {
  if (installed) return;
  installed = true;
  registerSessionPaneAside(OverviewAside, toggleOverview);
  setBookmarkSource(quotedBookmarkSource);
  setChatBookmarks({
    offered: overviewOffered,
    bookmarkTurn: (id, blocks) => void bookmarkTurn(id, blocks),
    bookmarkSelection: (id, blockId, text) => void bookmarkSelection(id, blockId, text),
    subscribeBookmarked: (id, listener) => subscribePanel(id, (doc) => listener(bookmarkedBlocks(doc))),
  });
  setContextCards({
    quickCard,
    writeCard: ({ blocks, cwd, choice, sourceHarness }) => buildCard({ blocks, folder: cwd, choice, sourceTool: sourceHarness }),
    estimate: (blocks, cwd, choice) => estimateCard(blocks, cwd, choice),
    continuationMessage: (card, source, request, earlier) => continuationMessage(card, source, request, earlier),
  });
  // Labels and notes stay current in every view while the window lives.
  subscribeMetadata(() => undefined);
  setChatSource((id) => {
    const s = currentSessionHost()?.session(id);
    return s ? chatOfSession(s) : undefined;
  });
  let stop: (() => void) | null = null;
  const bind = (host: SessionHost | null) => {
    stop?.();
    stop = null;
    if (!host) return;
    const auto = startAutoScheduler(host);
    const seen = watchVisibleChats(host, (id) => {
      const s = host.session(id);
      return !!s && overviewOffered(s);
    });
    stop = () => {
      auto();
      seen();
    };
  };
  bind(currentSessionHost());
  onSessionHostChange(bind);
}
export { writerTargets } from "./writers";
