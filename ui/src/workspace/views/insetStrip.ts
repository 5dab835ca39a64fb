// The inset layout's tab strip: the workspace tabs with a tab for each open
// app view, in the strip's own order, selected and closed through the view
// and tab actions.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { noteTabSwitch } from "../../perf";
import type { WorkspaceActions } from "../actions";
import { appViewOfTabId, appViewTabId, insetClosePlan, mergeStripOrder, orderedItems, reorderAmong, stripNeighbour } from "../strip";
import { appViewTitleTab, type TitleTab } from "../tabItems";
import { openAppViews, shownAppView, shownViewsKey, subscribeShownViews, type ViewActions } from "../viewActions";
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
  closeTab(id: string): Promise<void>;
  tabExists(id: string): boolean;
}): StripHandlers {
  const { inset, items, activeTabId, views, viewActions, actions, closeTab, tabExists } = o;
  const search = useViews(views, (s) => s.search);
  const tabbed = useViews(views, (s) => s.tabbed);
  // The registered views' shown flags, as text so that an unchanged set renders nothing.
  const shownKeys = useSyncExternalStore(subscribeShownViews, shownViewsKey);
  const isShown = useMemo(() => {
    const keys = new Set(shownKeys.split(" "));
    return (key: string) => keys.has(key);
  }, [shownKeys]);
  const shownView = useMemo(() => shownAppView({ ...views.get(), search }, isShown), [search, isShown, views]);
  // A view opened in the inset layout keeps its tab while other tabs are shown; without the inset layout none does.
  useEffect(() => {
    if (inset && shownView) views.keepTab(shownView);
    if (!inset) views.dropTabs();
  }, [inset, shownView, views]);
  const appViews = useMemo(
    () => (inset ? openAppViews({ ...views.get(), search, tabbed }, isShown) : []),
    [inset, search, tabbed, isShown, views],
  );
  const all = useMemo(() => (appViews.length ? [...items, ...appViews.map(appViewTitleTab)] : items), [items, appViews]);
  const [remembered, setRemembered] = useState<readonly string[]>([]);
  const order = mergeStripOrder(remembered, all.map((t) => t.id));
  const shown = useMemo(() => (inset ? orderedItems(order, all) : items), [inset, order, all, items]);
  const activeId = inset && shownView ? appViewTabId(shownView) : activeTabId;
  const latest = useRef({ order, activeId, shown });
  const activeTabRef = useRef(activeTabId);
  activeTabRef.current = activeTabId;
  latest.current = { order, activeId, shown };

  const select = (id: string) => {
    const view = appViewOfTabId(id);
    if (view) {
      viewActions.openView(view);
      return;
    }
    viewActions.hideViews();
    noteTabSwitch(id, activeTabId);
    actions.activateTab(id);
  };
  // Cycling and index keys move through the strip as it is shown.
  useEffect(
    () =>
      actions.bindStrip({
        ids: () => latest.current.shown.map((t) => t.id),
        activeId: () => latest.current.activeId,
        select,
      }),
    // `select` reads only stable objects
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [actions, views, viewActions],
  );
  return {
    items: shown,
    activeId,
    onSelect: select,
    onClose(id) {
      const view = appViewOfTabId(id);
      if (!view) {
        if (!inset) return void closeTab(id);
        const plan = insetClosePlan(latest.current.order, latest.current.activeId, activeTabRef.current, id);
        void closeTab(id).then(() => {
          if (tabExists(id) || plan.kind !== "select") return;
          const neighbour = appViewOfTabId(plan.id);
          if (neighbour) viewActions.openView(neighbour);
          else if (tabExists(plan.id)) actions.activateTab(plan.id);
        });
        return;
      }
      const next = id === latest.current.activeId ? stripNeighbour(latest.current.order, id) : null;
      viewActions.closeView(view);
      if (next) select(next);
    },
    onReorder(ids) {
      if (!inset) return actions.reorderTabs(ids);
      setRemembered(reorderAmong(latest.current.order, ids));
      actions.reorderTabs(ids.filter((id) => !appViewOfTabId(id)));
    },
  };
}
