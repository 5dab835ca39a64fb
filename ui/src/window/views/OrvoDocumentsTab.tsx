// The Documents tab of an orvo's overview in this window: the documents and
// visuals its chat wrote, from the chat's blocks as the window holds them;
// a row opens the reader as a page of the overview.

import { useEffect, useMemo, type ComponentType } from "react";
import { ArtifactReader } from "../../artifacts";
import { documentCards, DocumentList, orvoDisplayName, orvoTabEmptyText, type OrvoDetailsTabProps } from "../../orvos";
import type { WindowActions } from "../windowActions";
import { currentRootActions, useWorkspace } from "../../workspace";

/** A file link of a document opens in the workspace, as a chat's file links do. */
export function openArtifactFile(path: string, line?: number, column?: number): void {
  currentRootActions()?.projects.openFile(path, line === undefined ? null : { line, column });
}

export function orvoDocumentsTab(root: WindowActions): ComponentType<OrvoDetailsTabProps> {
  return function OrvoDocumentsTab({ entry, onCount, openPage, closePage, onClose }: OrvoDetailsTabProps) {
    const blocks = useWorkspace(root.store, (s) => (entry.sessionId ? s.sessions.find((x) => x.id === entry.sessionId)?.blocks : undefined));
    const cards = useMemo(() => documentCards(blocks ?? []), [blocks]);
    useEffect(() => onCount(cards.length), [cards.length, onCount]);
    if (!cards.length) return <div className="orvo-settings-hint">{orvoTabEmptyText("documents", orvoDisplayName(entry))}</div>;
    // A row opens the document as a page over the overview.
    const open = (id: string) => {
      const key = `artifact:${id}`;
      openPage(key, <ArtifactReader key={id} id={id} onBack={() => closePage(key)} onClose={onClose} onOpenFile={openArtifactFile} />);
    };
    return <DocumentList cards={cards} onOpen={open} />;
  };
}
