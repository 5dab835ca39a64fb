// The Activity feature in the window: started once the root is up (the
// tracker hears every change of the session list), its view drawn over the
// workspace with the Ask chats' pane, picker and actions of the feature
// wiring.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { ActivitySurface, askChatList, askEntries, startActivityFeature, type AskEntry } from "../../activity";
import { listScratchSessions } from "../../sessionStore";
import { createViewActions, featureServices, useViews, useWorkspace } from "../../workspace";
import type { WindowActions } from "../windowActions";
import { EmbeddedChat } from "./embeddedChat";

/** Starts the feature and feeds its tracker every new list of sessions. */
export function useActivityWiring(root: WindowActions): void {
  const { store, views } = root;
  useEffect(() => startActivityFeature({ closeView: () => createViewActions(views).closeView("activity") }), [views]);
  useEffect(() => {
    let last: unknown = null;
    const hear = () => {
      const sessions = store.get().sessions;
      if (sessions === last) return;
      last = sessions;
      featureServices().sessionsChanged?.(sessions);
    };
    hear();
    return store.subscribe(hear);
  }, [store]);
}

function useAskEntries(ids: readonly string[], open: readonly { id: string; title: string }[]): AskEntry[] {
  const [saved, setSaved] = useState<Map<string, { title: string; updatedAt: number }>>(() => new Map());
  const key = ids.join(" ");
  useEffect(() => {
    let live = true;
    listScratchSessions().then(
      (rows) => live && setSaved(new Map(rows.map((r) => [r.id, { title: r.title ?? "", updatedAt: Number(r.updatedAt ?? 0) }]))),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [key]);
  return useMemo(() => askEntries(ids, saved, new Map(open.map((s) => [s.id, s])), Date.now()), [ids, saved, open]);
}

export function WindowActivity({ root, tabbed }: { root: WindowActions; tabbed: boolean }) {
  const { store, views } = root;
  const kept = useViews(views, (v) => tabbed && v.tabbed.includes("activity"));
  const features = root.features!;
  const ask = useSyncExternalStore(features.subscribe, () => features.get().activityAsk);
  const list = useSyncExternalStore(askChatList.subscribe, askChatList.get);
  const sessions = useWorkspace(store, (s) => s.sessions);
  const askOpen = useMemo(() => sessions.filter((s) => list.ids.includes(s.id)), [sessions, list]);
  const entries = useAskEntries(list.ids, askOpen);
  const viewActions = useMemo(() => createViewActions(views), [views]);
  const onOpen = useCallback((id: string | null, fresh?: boolean) => void features.openActivityAsk(id, fresh), [features]);
  const onDelete = useCallback((id: string) => void features.deleteActivityAsk(id), [features]);
  const shown = ask.id ? sessions.find((s) => s.id === ask.id) : undefined;
  const chat = shown ? <EmbeddedChat session={shown} focused /> : null;
  return (
    <ActivitySurface
      kept={kept}
      tabbed={tabbed}
      onClose={() => viewActions.closeView("activity")}
      onOpenSession={(id) => void root.sessions.openSession(id)}
      onOpenSettings={() => {
        viewActions.closeView("activity");
        views.openSettings({ section: "general", anchor: "activity-tracker" });
      }}
      ask={{ status: ask.status, chatId: shown ? ask.id : null, entries, chat, onOpen, onDelete }}
    />
  );
}
