// The Whiteboard's sheet chats as the workspace keeps them: each sheet's
// session (made in the home folder with its scratch folder when it has none
// or cannot be loaded), drawn in the sheet's dock with its composer, whose
// turns carry the sheet's context while the workspace is mounted.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { ensureScratchChat } from "../../files";
import { addTurnSection } from "../../turns";
import { sheetChatSection, sheetChatStore, whiteboardOpen, type SheetChatProps } from "../../whiteboard";
import { subscribeShownViews } from "../../workspace";
import type { WindowActions } from "../windowActions";
import { newSession } from "../../workspace";
import { useWorkspace } from "../../workspace";
import { EmbeddedChat } from "./embeddedChat";

let requests = 0;

// The sheet chats the Whiteboard draws now.
const shownSheetChats = new Map<string, number>();
const shownListeners = new Set<() => void>();
let shownVersion = 0;
function noteShown(id: string, step: 1 | -1): void {
  const n = (shownSheetChats.get(id) ?? 0) + step;
  if (n > 0) shownSheetChats.set(id, n);
  else shownSheetChats.delete(id);
  shownVersion++;
  for (const l of [...shownListeners]) l();
}
function subscribeShownSheetChats(listener: () => void): () => void {
  shownListeners.add(listener);
  return () => shownListeners.delete(listener);
}

function SheetChatShown({ id, children }: { id: string; children: ReactNode }) {
  useEffect(() => {
    noteShown(id, 1);
    return () => noteShown(id, -1);
  }, [id]);
  return <>{children}</>;
}

/** The sheet chats the Whiteboard shows now (none while it is closed): seen while they are. */
export function useShownSheetChats(): ReadonlySet<string> {
  const version = useSyncExternalStore(subscribeShownSheetChats, () => shownVersion);
  const open = useSyncExternalStore(subscribeShownViews, whiteboardOpen);
  // The shown chats are read at their version.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => (open ? new Set(shownSheetChats.keys()) : NONE_SHOWN), [open, version]);
}
const NONE_SHOWN: ReadonlySet<string> = new Set();

/**
 * Whether a Whiteboard chat replied unseen: a sheet chat among the unseen
 * completions, until the Whiteboard shows that chat. A chat that runs again
 * can be unseen again.
 */
export function createSheetChatUnseen() {
  let acknowledged = new Set<string>();
  return {
    update(unseen: ReadonlySet<string>, busy: ReadonlySet<string>, shown: ReadonlySet<string>, isSheetChat: (id: string) => boolean): boolean {
      const next = new Set([...acknowledged].filter((id) => unseen.has(id) && !busy.has(id)));
      for (const id of shown) if (unseen.has(id)) next.add(id);
      acknowledged = next;
      return [...unseen].some((id) => isSheetChat(id) && !acknowledged.has(id));
    },
  };
}

export function useWhiteboardUnseen(unseen: ReadonlySet<string>, busy: ReadonlySet<string>): boolean {
  const tracker = useRef(createSheetChatUnseen());
  const version = useSyncExternalStore(subscribeShownSheetChats, () => shownVersion);
  const open = useSyncExternalStore(subscribeShownViews, whiteboardOpen);
  return useMemo(
    () => tracker.current.update(unseen, busy, open ? new Set(shownSheetChats.keys()) : new Set(), sheetChatStore.isSheetChat),
    // The shown chats are read at their version.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [unseen, busy, open, version],
  );
}

export function useWhiteboardChats(root: WindowActions): SheetChatProps {
  const { store } = root;
  const sessions = useWorkspace(store, (s) => s.sessions);
  const mapVersion = useSyncExternalStore(sheetChatStore.subscribe, sheetChatStore.version);
  const [status, setStatus] = useState<"idle" | "opening" | "error">("idle");
  useEffect(() => addTurnSection(sheetChatSection), []);
  return useMemo<SheetChatProps>(
    () => ({
      sheetChatStatus: status,
      sheetChat(sheetId) {
        const id = sheetChatStore.sessionOf(sheetId);
        const session = id ? sessions.find((s) => s.id === id) : undefined;
        if (!session) return null;
        return (
          <SheetChatShown id={session.id}>
            <EmbeddedChat session={session} />
          </SheetChatShown>
        );
      },
      onOpenSheetChat(sheetId, fresh) {
        const request = ++requests;
        setStatus("opening");
        void (async () => {
          try {
            const known = fresh ? null : sheetChatStore.sessionOf(sheetId);
            let session = known ? await root.sessions.loadSession(known) : null;
            if (!session) {
              // The agent reads and draws through the app client without asking each time.
              const created = newSession({ cwd: "~", runtimeMode: "auto" });
              const folder = String(await ensureScratchChat(created.id));
              session = { ...created, cwd: folder || "~" };
              store.set((st) => ({ sessions: [...st.sessions, session!] }));
              sheetChatStore.set(sheetId, session.id);
            }
            if (request === requests) setStatus("idle");
          } catch {
            if (request === requests) setStatus("error");
          }
        })();
      },
      onSheetDeleted: (sheetId) => sheetChatStore.remove(sheetId),
    }),
    // The map's version re-reads the sheets' sessions after a change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sessions, status, root, store, mapVersion],
  );
}
