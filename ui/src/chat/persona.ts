// What a chat with a persona (an orvo's) shows differently, contributed by the
// feature that owns the persona at start: its name and mascot, a transcript
// paged from its own store, the sessions its turns started, and the opener of
// its artifact cards. Without a contribution every chat is a plain one.

import type { SpawnedSession } from "../sessionStore";
import type { TranscriptBlock } from "../transcript/reducer";
import type { AgentMascot } from "./OrvoWorkLine";

/** The persona a chat speaks as. */
export interface ChatPersona {
  id: string;
  name: string;
  mascot: AgentMascot;
}

export interface PagingSession {
  id: string;
  blocks: TranscriptBlock[];
  orvoTranscript?: { before?: number | null; [key: string]: unknown };
}

export interface TranscriptPaging {
  blocks: TranscriptBlock[];
  historicalBlockIds?: ReadonlySet<string>;
  hasEarlier: boolean;
  loadEarlier(beforeApply?: () => void): Promise<void>;
  reveal(blockId: string): Promise<boolean>;
  latest(): void;
  /** Only while paging is on. */
  search?: (query: string) => Promise<string[]>;
  browsingHistory: boolean;
  viewingOlderPage: boolean;
}

type Block = Record<string, unknown>;

export type PlacementItem = { type: "block"; block: Block } | { type: string; blocks: readonly Block[] };

export interface StartedSessionPlacement {
  /** Item index → the records shown after that item. */
  afterItem: Map<number, SpawnedSession[]>;
  atEnd: SpawnedSession[];
}

export interface ChatPersonaContribution {
  /** The persona of the session's chat, or undefined for a plain chat; a hook (it follows the persona's changes). */
  usePersona(sessionId: string): ChatPersona | undefined;
  /** The paging of one chat view, a hook; off, it shows the session's own blocks. */
  useTranscriptPaging(session: PagingSession, enabled: boolean): TranscriptPaging;
  /** The sessions a turn's blocks started. */
  startedSessionsOf(blocks: readonly Block[]): SpawnedSession[];
  /** Where each started session's card shows among a turn's items. */
  placeStartedSessions(items: readonly PlacementItem[], records: readonly SpawnedSession[]): StartedSessionPlacement;
  subscribeArtifactOpener(listener: () => void): () => void;
  /** Opens an artifact card by id, once a viewer registered. */
  artifactOpener(): ((id: string) => void) | null;
}

const plain: ChatPersonaContribution = {
  usePersona: () => undefined,
  useTranscriptPaging: (session) => ({ blocks: session.blocks, hasEarlier: false, browsingHistory: false, viewingOlderPage: false, reveal: async () => true, loadEarlier: async () => undefined, latest: () => undefined }),
  startedSessionsOf: () => [],
  placeStartedSessions: (_items, records) => ({ afterItem: new Map(), atEnd: [...records] }),
  subscribeArtifactOpener: () => () => undefined,
  artifactOpener: () => null,
};

let contribution: ChatPersonaContribution = plain;

/** Set once at start, before any chat shows: its hooks must stay the same for a view's life. */
export function registerChatPersona(next: ChatPersonaContribution): void {
  contribution = next;
}

export const chatPersona = (): ChatPersonaContribution => contribution;
