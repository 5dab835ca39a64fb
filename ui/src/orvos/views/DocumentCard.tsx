// A row of the overview's Documents tab: the kind's icon, the title and the
// summary (or the kind's label); the row opens the artifact.

import { useSyncExternalStore } from "react";
import { ChartBreakoutSquare, File } from "../../lib/icons";
import { artifactKindName, type ArtifactCardData } from "../../chat";
import { artifactOpener, documentOpenLabel, subscribeArtifactOpener } from "../documents";

export function DocumentCard({ card, onOpen }: { card: ArtifactCardData; onOpen?(id: string): void }) {
  const Icon = card.kind === "html" ? ChartBreakoutSquare : File;
  return (
    <button type="button" className="orvo-document-card" data-document-card={card.id} data-kind={card.kind} aria-label={documentOpenLabel(card)} disabled={!onOpen} onClick={() => onOpen?.(card.id)}>
      <Icon size={16} className="orvo-document-icon" aria-hidden />
      <span className="orvo-document-text">
        <span className="orvo-document-title">{card.title}</span>
        <span className="orvo-document-summary">{card.summary?.trim() || artifactKindName(card.kind)}</span>
      </span>
    </button>
  );
}

/** Rows open through `onOpen` when given, else through the artifact viewer's opener. */
export function DocumentList({ cards, onOpen }: { cards: readonly ArtifactCardData[]; onOpen?(id: string): void }) {
  const opener = useSyncExternalStore(subscribeArtifactOpener, artifactOpener) ?? undefined;
  const open = onOpen ?? opener;
  return (
    <div className="orvo-documents" role="list" aria-label="Documents">
      {cards.map((c) => (
        <div key={c.id} role="listitem">
          <DocumentCard card={c} onOpen={open} />
        </div>
      ))}
    </div>
  );
}
