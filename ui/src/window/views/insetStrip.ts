// The inset layout's tab strip: the workspace tabs with a tab for each open
// app view and each orvo whose view was opened, in the strip's own order,
// selected and closed through the view, orvo and tab actions.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { noteTabSwitch } from "../../perf";
import type { WorkspaceActions } from "../actions";
import { orvoDisplayName, useOrvoRailData, useOrvoRoster } from "../../orvos";
import { appViewOfTabId, appViewTabId, insetClosePlan, isSpecialTabId, mergeStripOrder, orderedItems, orvoOfTabId, orvoTabId, reorderAmong, stripCloseMany, stripNeighbour, withoutLoneBlankTab } from "../../workspace";
import { appViewTitleTab, orvoTitleTab, type TitleTab } from "../../workspace";
import { openAppViews, shownAppView, shownViewsKey, subscribeShownViews, type ViewActions } from "../../workspace";
import { useViews, type ViewStore } from "../../workspace";

export interface StripHandlers {
  items: TitleTab[];
  activeId: string;
  onSelect(id: string): void;
  onClose(id: string): void;
  /** Closes several items (the tab menu's close-others, -left and -right), selecting `keepId` when the active one goes. */
  onCloseMany(ids: string[], keepId: string): void;
  onReorder(ids: string[]): void;
}

export function useInsetStrip(o: {
  inset: boolean;
  items: TitleTab[];
  activeTabId: string;
  views: ViewStore;
  viewActions: ViewActions;
  actions: WorkspaceActions;
  /** The orvo view: shows an orvo's conversation over the panes, or hides it. */
  orvoView: { open(orvoId: string): unknown; close(): void };
  closeTab(id: string): Promise<void>;
  tabExists(id: string): boolean;
}): StripHandlers {
  const { inset, items, activeTabId, views, viewActions, actions, orvoView, closeTab, tabExists } = o;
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
  const orvoShown = useViews(views, (s) => s.orvo?.orvoId ?? null);
  const orvoTabs = useViews(views, (s) => s.orvoTabs);
  const roster = useOrvoRoster();
  const orvoStates = useOrvoRailData().states;
  // An orvo whose view opens in the inset layout keeps its tab; an orvo that leaves the roster takes its tab along.
  useEffect(() => {
    if (inset && orvoShown) views.keepOrvoTab(orvoShown);
  }, [inset, orvoShown, views]);
  useEffect(() => views.keepOrvoTabsOf((id) => roster.some((e) => e.id === id)), [roster, views]);
  const orvoItems = useMemo(() => {
    if (!inset) return [];
    const byId = new Map(roster.map((e) => [e.id, e] as const));
    return orvoTabs.flatMap((id) => {
      const e = byId.get(id);
      return e ? [orvoTitleTab({ id, name: orvoDisplayName(e), mascot: e.mascot, color: e.color }, orvoStates[id]?.status ?? "idle")] : [];
    });
  }, [inset, roster, orvoTabs, orvoStates]);
  const all = useMemo(
    () => (appViews.length || orvoItems.length ? [...items, ...appViews.map(appViewTitleTab), ...orvoItems] : items),
    [items, appViews, orvoItems],
  );
  const [remembered, setRemembered] = useState<readonly string[]>([]);
  const order = mergeStripOrder(remembered, all.map((t) => t.id));
  // The orvo view covers the panes and any view left open beneath it.
  const activeId = !inset ? activeTabId : orvoShown ? orvoTabId(orvoShown) : shownView ? appViewTabId(shownView) : activeTabId;
  const shown = useMemo(() => (inset ? withoutLoneBlankTab(orderedItems(order, all), activeId) : items), [inset, order, all, items, activeId]);
  const latest = useRef({ order, activeId, shown });
  const activeTabRef = useRef(activeTabId);
  activeTabRef.current = activeTabId;
  latest.current = { order, activeId, shown };

  const select = (id: string) => {
    const orvo = orvoOfTabId(id);
    if (orvo) {
      void orvoView.open(orvo);
      return;
    }
    const view = appViewOfTabId(id);
    if (view) {
      viewActions.openView(view);
      return;
    }
    orvoView.close();
    viewActions.hideViews();
    noteTabSwitch(id, activeTabId);
    actions.activateTab(id);
  };
  function close(id: string): void {
    if (!isSpecialTabId(id)) {
      if (!inset) return void closeTab(id);
      const plan = insetClosePlan(latest.current.order, latest.current.activeId, activeTabRef.current, id);
      void closeTab(id).then(() => {
        if (tabExists(id) || plan.kind !== "select") return;
        if (isSpecialTabId(plan.id)) select(plan.id);
        else if (tabExists(plan.id)) actions.activateTab(plan.id);
      });
      return;
    }
    const next = id === latest.current.activeId ? stripNeighbour(latest.current.order, id) : null;
    dropView(id);
    if (next) select(next);
  }
  /** An app-view or orvo item goes: its view closes and its tab is dropped. */
  function dropView(id: string): void {
    const view = appViewOfTabId(id);
    const orvo = orvoOfTabId(id);
    if (view) viewActions.closeView(view);
    else if (orvo) {
      if (views.get().orvo?.orvoId === orvo) orvoView.close();
      views.keepOrvoTabsOf((other) => other !== orvo);
    }
  }
  /** Workspace tabs close as tabs first (the user may keep them), then the views go. */
  async function closeMany(ids: readonly string[], keepId: string | null): Promise<boolean> {
    const { order, activeId } = latest.current;
    const plan = stripCloseMany(order, ids, keepId, activeId);
    if (plan.everyTab) {
      if (!(await actions.closeEveryTab(plan.tabs))) return false;
    } else if (plan.tabs.length) {
      await actions.closeTabs(plan.tabs, plan.next && !isSpecialTabId(plan.next) ? plan.next : null);
      if (plan.tabs.some(tabExists)) return false;
    }
    for (const id of plan.views) dropView(id);
    if (plan.next) select(plan.next);
    return true;
  }
  /** Close all: every view's item, and the workspace tabs as close-all closes them. */
  async function closeAll(): Promise<boolean> {
    const ids = latest.current.order;
    if (!(await actions.closeAllTabs(ids.filter((id) => !isSpecialTabId(id))))) return false;
    for (const id of ids) if (isSpecialTabId(id)) dropView(id);
    return true;
  }
  const insetRef = useRef(inset);
  insetRef.current = inset;
  const closeRef = useRef(close);
  closeRef.current = close;
  const closeManyRef = useRef(closeMany);
  closeManyRef.current = closeMany;
  const closeAllRef = useRef(closeAll);
  closeAllRef.current = closeAll;
  // Cycling and index keys move through the strip as it is shown.
  useEffect(
    () =>
      actions.bindStrip({
        ids: () => latest.current.shown.map((t) => t.id),
        activeId: () => latest.current.activeId,
        select,
        close: (id) => closeRef.current(id),
        closeOthers: () => (insetRef.current ? closeManyRef.current(latest.current.order, latest.current.activeId) : null),
        closeAll: () => (insetRef.current ? closeAllRef.current() : null),
      }),
    // `select` reads only stable objects
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [actions, views, viewActions, orvoView],
  );
  return {
    items: shown,
    activeId,
    onSelect: select,
    onClose: close,
    onCloseMany(ids, keepId) {
      if (!inset) return void actions.closeTabs(ids, keepId);
      void closeMany(ids, keepId);
    },
    onReorder(ids) {
      if (!inset) return actions.reorderTabs(ids);
      setRemembered(reorderAmong(latest.current.order, ids));
      actions.reorderTabs(ids.filter((id) => !isSpecialTabId(id)));
    },
  };
}
