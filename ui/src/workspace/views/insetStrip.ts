// The inset layout's tab strip: the workspace tabs with a tab for each open
// app view, in the strip's own order, selected and closed through the view
// and tab actions.

import { useMemo, useRef, useState } from "react";
import type { WorkspaceActions } from "../actions";
import { appViewOfTabId, appViewTabId, mergeStripOrder, orderedItems, reorderAmong, stripNeighbour } from "../strip";
import { appViewTitleTab, type TitleTab } from "../tabItems";
import { openAppViews, type ViewActions } from "../viewActions";
import { useViews, type ViewStore } from "../viewState";

export interface StripHandlers {
  items: TitleTab[];
  activeId: string;
  onSelect(id: string): void;
  onClose(id: string): void;
  onReorder(ids: string[]): void;
}

export function useInsetStrip(o: {
  inset: boolean;
  items: TitleTab[];
  activeTabId: string;
  views: ViewStore;
  viewActions: ViewActions;
  actions: WorkspaceActions;
  closeTab(id: string): void;
}): StripHandlers {
  const { inset, items, activeTabId, views, viewActions, actions, closeTab } = o;
  const search = useViews(views, (s) => s.search);
  const appViews = useMemo(() => (inset ? openAppViews({ ...views.get(), search }) : []), [inset, search, views]);
  const all = useMemo(() => (appViews.length ? [...items, ...appViews.map(appViewTitleTab)] : items), [items, appViews]);
  const [remembered, setRemembered] = useState<readonly string[]>([]);
  const order = mergeStripOrder(remembered, all.map((t) => t.id));
  const latest = useRef({ order, activeTabId });
  latest.current = { order, activeTabId };
  const shown = useMemo(() => (inset ? orderedItems(order, all) : items), [inset, order, all, items]);
  const activeId = inset && appViews.length && search ? appViewTabId("search") : activeTabId;

  const select = (id: string) => {
    const view = appViewOfTabId(id);
    if (view) {
      viewActions.openView(view);
      return;
    }
    views.closeSurfaces();
    actions.activateTab(id);
  };
  return {
    items: shown,
    activeId,
    onSelect: select,
    onClose(id) {
      const view = appViewOfTabId(id);
      if (!view) return closeTab(id);
      const next = id === activeId ? stripNeighbour(latest.current.order, id) : null;
      viewActions.closeView(view);
      if (next && !appViewOfTabId(next)) actions.activateTab(next);
    },
    onReorder(ids) {
      if (!inset) return actions.reorderTabs(ids);
      setRemembered(reorderAmong(latest.current.order, ids));
      actions.reorderTabs(ids.filter((id) => !appViewOfTabId(id)));
    },
  };
}
