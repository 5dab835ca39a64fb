// The artifact client: the store's commands, the address of an html
// artifact's page, and the edits of the artifact cards that a conversation's
// blocks carry. Every save through it is announced to the window.

import { convertFileSrc } from "../bridge/core";
import { artifactKindName, collectArtifactCards, type ArtifactCardData } from "../chat";
import { call } from "../lib/bridgeCall";

export { collectArtifactCards, type ArtifactCardData };

/** The kinds `artifacts_upsert` accepts. */
export const ARTIFACT_KINDS = ["document", "html"] as const;
export type ArtifactKind = (typeof ARTIFACT_KINDS)[number];

/** "Document" or "Visual". */
export const artifactKindLabel: (kind: ArtifactKind) => string = artifactKindName;

/** Dispatched on the window after each save through `saveArtifact`. */
export const ARTIFACTS_CHANGED_EVENT = "orvex:artifacts-changed";
/** Sent by the core to every window after a delete, with the id. */
export const ARTIFACT_DELETED_EVENT = "orvex:artifact-deleted";
export const ARTIFACT_SCHEME = "orvoartifact";

export interface ArtifactRecord {
  id: string;
  kind: ArtifactKind;
  title: string;
  body: string;
  sourceSessionId?: string;
  sourceCwd?: string;
  createdAt: number;
  updatedAt: number;
}

export interface ArtifactUpsert {
  id: string;
  kind: ArtifactKind;
  title: string;
  body: string;
  sourceSessionId?: string | null;
  sourceCwd?: string | null;
}

export const getArtifact = (id: string): Promise<ArtifactRecord | null> => call<ArtifactRecord | null>("artifacts_get", { id });

export const listArtifacts = (): Promise<ArtifactRecord[]> => call<ArtifactRecord[]>("artifacts_list");

export async function saveArtifact(artifact: ArtifactUpsert): Promise<ArtifactRecord> {
  const saved = await call<ArtifactRecord>("artifacts_upsert", { artifact: { ...artifact } });
  window.dispatchEvent(new Event(ARTIFACTS_CHANGED_EVENT));
  return saved;
}

/** The core announces the delete to every window itself. */
export async function deleteArtifact(id: string): Promise<void> {
  await call("artifacts_delete", { id });
}

export const artifactPageUrl = (id: string): string => convertFileSrc(id, ARTIFACT_SCHEME);

interface CardBlock {
  id?: unknown;
  artifactCards?: unknown;
}

const cardsOf = (block: CardBlock): unknown[] => (Array.isArray(block.artifactCards) ? block.artifactCards : []);
const cardId = (card: unknown): unknown => (card && typeof card === "object" ? (card as { id?: unknown }).id : undefined);

/** The session with `card` last on block `blockId`'s list, any earlier card of that artifact removed there. */
export function withArtifactCard<S extends { blocks: readonly object[] }>(session: S, blockId: string, card: ArtifactCardData): S {
  let changed = false;
  const blocks = session.blocks.map((block) => {
    const b = block as CardBlock;
    if (b.id !== blockId) return block;
    changed = true;
    return { ...block, artifactCards: [...cardsOf(b).filter((c) => cardId(c) !== card.id), card] };
  });
  return changed ? { ...session, blocks } : session;
}

/** The session without any card of the artifact; a list left empty goes. The same object when no block carried one. */
export function withoutArtifactCard<S extends { blocks: readonly object[] }>(session: S, artifactId: string): S {
  let changed = false;
  const blocks = session.blocks.map((block) => {
    const b = block as CardBlock;
    const cards = cardsOf(b);
    if (!cards.some((c) => cardId(c) === artifactId)) return block;
    changed = true;
    const kept = cards.filter((c) => cardId(c) !== artifactId);
    const next: Record<string, unknown> = { ...block };
    if (kept.length) next.artifactCards = kept;
    else delete next.artifactCards;
    return next;
  });
  return changed ? { ...session, blocks } : session;
}
