// The documents and visuals an orvo wrote: the artifact cards of its chat,
// newest first, a revision (same id) taking the place of the earlier card.
// Opening one goes to the artifact viewer, which registers itself here.

import { artifactKindName, collectArtifactCards, type ArtifactCardData } from "../chat";

/** The row's accessible name, the kind in lower case. */
export const documentOpenLabel = (card: ArtifactCardData): string => `Open ${artifactKindName(card.kind).toLowerCase()} ${card.title}`;

/** Every artifact card of the blocks, the latest revision of each id, newest block first, a block's cards in their order. */
export function documentCards(blocks: readonly object[]): ArtifactCardData[] {
  const seen = new Set<string>();
  const out: ArtifactCardData[] = [];
  for (let i = blocks.length - 1; i >= 0; i--) {
    for (const card of collectArtifactCards([blocks[i] as Record<string, unknown>])) {
      if (seen.has(card.id)) continue;
      seen.add(card.id);
      out.push(card);
    }
  }
  return out;
}

let opener: ((id: string) => void) | null = null;
const openerListeners = new Set<() => void>();

/** The artifact viewer's way to open an artifact by id; null while no viewer is there. */
export function setArtifactOpener(open: ((id: string) => void) | null): void {
  opener = open;
  for (const l of [...openerListeners]) l();
}

export const artifactOpener = (): ((id: string) => void) | null => opener;

export function subscribeArtifactOpener(listener: () => void): () => void {
  openerListeners.add(listener);
  return () => openerListeners.delete(listener);
}
