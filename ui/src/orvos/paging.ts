// Walking an orvo's transcript that the window never holds whole: older pages
// put in front of the live end, the page around a block, the return to the
// live end, and the search of the whole stored transcript. The latest
// request wins; an answer to an older one is dropped.

import { useEffect, useMemo, useRef, useState } from "react";
import { findInOrvoTranscript, loadOrvoPage } from "../sessionStore";
import type { PagingSession, TranscriptPaging } from "../chat";
import type { TranscriptBlock } from "../transcript/reducer";

export interface LoadedPage {
  blocks: TranscriptBlock[];
  before: number | null;
  hasNewer: boolean;
}

const SEARCHED_ROLES = new Set(["user", "assistant", "tool", "tasks", "plan", "image"]);

/** The lower-cased text a live block is searched by, as the store makes it. */
export function liveSearchText(block: Record<string, unknown>): string {
  if (!SEARCHED_ROLES.has(block.role as string)) return "";
  const tool = (block.tool ?? {}) as Record<string, unknown>;
  const image = (block.image ?? {}) as Record<string, unknown>;
  const preview = (tool.preview ?? {}) as Record<string, unknown>;
  const parts = [
    typeof block.text === "string" && block.text.trim() ? block.text : "",
    tool.title, image.name, image.alt, tool.detail, preview.query, preview.path, preview.output, preview.title,
  ].filter((p): p is string => typeof p === "string" && p !== "");
  return parts.join("\n").toLowerCase();
}

/** The shown blocks and which of them come from loaded pages. */
export function shownBlocks(live: readonly TranscriptBlock[], page: LoadedPage | null): { blocks: TranscriptBlock[]; historical: Set<string> } {
  if (!page) return { blocks: [...live], historical: new Set() };
  if (page.hasNewer) return { blocks: page.blocks, historical: new Set(page.blocks.map((b) => b.id)) };
  const liveIds = new Set(live.map((b) => b.id));
  const older = page.blocks.filter((b) => !liveIds.has(b.id));
  return { blocks: [...older, ...live], historical: new Set(older.map((b) => b.id)) };
}

export class OrvoPaging {
  page: LoadedPage | null = null;
  private request = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private session: PagingSession) {}

  /** Follows the view's session: another session drops the loaded page and ignores pending answers. */
  follow(session: PagingSession): void {
    if (session.id !== this.session.id) {
      this.request++;
      this.page = null;
    }
    this.session = session;
  }

  subscribe(l: () => void): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }

  private emit(): void {
    for (const l of [...this.listeners]) l();
  }

  get cursor(): number | null {
    return this.page ? this.page.before : (this.session.orvoTranscript?.before ?? null);
  }

  get shown() {
    return shownBlocks(this.session.blocks, this.page);
  }

  async loadEarlier(beforeApply?: () => void): Promise<void> {
    const cursor = this.cursor;
    if (cursor === null) return;
    const n = ++this.request;
    const answer = await loadOrvoPage(this.session.id, { before: cursor });
    if (n !== this.request) return;
    beforeApply?.();
    const previous = this.page;
    this.page = { blocks: [...answer.blocks, ...(previous?.blocks ?? [])], before: typeof answer.before === "number" ? answer.before : null, hasNewer: previous?.hasNewer ?? false };
    this.emit();
  }

  async reveal(blockId: string): Promise<boolean> {
    if (this.shown.blocks.some((b) => b.id === blockId)) return true;
    const n = ++this.request;
    const answer = await loadOrvoPage(this.session.id, { aroundBlockId: blockId });
    if (n !== this.request) return false;
    this.page = { blocks: answer.blocks, before: typeof answer.before === "number" ? answer.before : null, hasNewer: answer.hasNewer === true };
    this.emit();
    return true;
  }

  latest(): void {
    this.request++;
    this.page = null;
    this.emit();
  }

  /** Stored matches not among the live blocks first, then the live matches. */
  async search(query: string): Promise<string[]> {
    const stored = await findInOrvoTranscript(this.session.id, query);
    const needle = query.trim().toLowerCase();
    const live = this.session.blocks;
    const liveIds = new Set(live.map((b) => b.id));
    const liveHits = needle ? live.filter((b) => liveSearchText(b as unknown as Record<string, unknown>).includes(needle)).map((b) => b.id) : [];
    const storedIds = Array.isArray(stored) ? stored.filter((id): id is string => typeof id === "string" && !liveIds.has(id)) : [];
    return [...new Set([...storedIds, ...liveHits])];
  }
}

/** The paging of one chat view; off, it shows the session's own blocks. */
export function useOrvoTranscriptPaging(session: PagingSession, enabled: boolean): TranscriptPaging {
  const paging = useRef<OrvoPaging | null>(null);
  paging.current ??= new OrvoPaging(session);
  const [, setTick] = useState(0);
  useEffect(() => paging.current!.subscribe(() => setTick((t) => t + 1)), []);
  // The session is followed as the view draws, so the shown blocks are never a change behind.
  const p = paging.current;
  p.follow(session);
  const shown = useMemo(() => shownBlocks(session.blocks, p.page), [session.blocks, p.page]);
  // The callbacks keep their identity, so the views they are handed to need not redraw.
  const calls = useMemo(
    () => ({
      loadEarlier: (beforeApply?: () => void) => p.loadEarlier(beforeApply),
      reveal: (id: string) => p.reveal(id),
      latest: () => p.latest(),
      search: (query: string) => p.search(query),
    }),
    [p],
  );
  if (!enabled) return { blocks: session.blocks, hasEarlier: false, browsingHistory: false, viewingOlderPage: false, reveal: async () => true, loadEarlier: async () => undefined, latest: () => undefined };
  return {
    blocks: shown.blocks,
    historicalBlockIds: shown.historical,
    hasEarlier: p.cursor !== null,
    ...calls,
    browsingHistory: p.page !== null,
    viewingOlderPage: p.page?.hasNewer === true,
  };
}
