// The Whiteboard's sheet chats as the workspace keeps them: each sheet's
// session (made in the home folder with its scratch folder when it has none
// or cannot be loaded), drawn in the sheet's dock with its composer, whose
// turns carry the sheet's context while the workspace is mounted.

import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { ensureScratchChat } from "../../files";
import { addTurnSection } from "../../turns";
import { sheetChatSection, sheetChatStore, type SheetChatProps } from "../../whiteboard";
import type { WindowActions } from "../windowActions";
import { newSession } from "../../workspace";
import { useWorkspace } from "../../workspace";
import { EmbeddedChat } from "./embeddedChat";

let requests = 0;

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
        return <EmbeddedChat session={session} />;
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
