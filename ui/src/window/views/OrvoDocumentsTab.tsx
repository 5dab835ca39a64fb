// The Documents tab of an orvo's overview in this window: the documents and
// visuals its chat wrote, from the chat's blocks as the window holds them.

import { useEffect, useMemo, type ComponentType } from "react";
import { documentCards, DocumentList, orvoDisplayName, orvoTabEmptyText, type OrvoDetailsTabProps } from "../../orvos";
import type { WindowActions } from "../windowActions";
import { useWorkspace } from "../../workspace";

export function orvoDocumentsTab(root: WindowActions): ComponentType<OrvoDetailsTabProps> {
  return function OrvoDocumentsTab({ entry, onCount }: OrvoDetailsTabProps) {
    const blocks = useWorkspace(root.store, (s) => (entry.sessionId ? s.sessions.find((x) => x.id === entry.sessionId)?.blocks : undefined));
    const cards = useMemo(() => documentCards(blocks ?? []), [blocks]);
    useEffect(() => onCount(cards.length), [cards.length, onCount]);
    if (!cards.length) return <div className="orvo-settings-hint">{orvoTabEmptyText("documents", orvoDisplayName(entry))}</div>;
    return <DocumentList cards={cards} />;
  };
}
