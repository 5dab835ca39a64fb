// The workspace's side of the orvo sessions: an orvo's chat session and the
// ephemeral sessions of its habit runs live in the window's session list
// without a tab; their turns go through the window's turn driver, and
// removal through the window's session actions.

import { CONVERSATION_NOT_DELETED, type OrvoBlock, type OrvoChatSession, type OrvoLiveSession, type OrvoSessionHost, type OrvoTurnOutcome } from "../orvos";
import { windowTurnDriver, type TurnDriver } from "../turns";
import type { TranscriptBlock } from "../transcript/reducer";
import { writeSession } from "./services";
import type { SessionActions } from "./sessionActions";
import { newSession, type RuntimeMode, type Session } from "../workspace";
import type { WorkspaceStore } from "../workspace";

export interface OrvoHostParts {
  store: WorkspaceStore;
  sessions: Pick<SessionActions, "loadSession" | "removeSession">;
  /** The user's home folder, where an orvo's chat session works. */
  home: string;
  driver?: () => TurnDriver | null;
  /** A reply reached an orvo's chat unasked (the unread count and the finished-turn notice). */
  noteReply?: (sessionId: string, title: string) => void;
}

export function orvoSessionHostOf(parts: OrvoHostParts): OrvoSessionHost {
  const { store } = parts;
  const driver = parts.driver ?? windowTurnDriver;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const replace = (id: string, next: (s: Session) => Session) =>
    store.set((st) => {
      const at = st.sessions.findIndex((s) => s.id === id);
      if (at < 0) return null;
      const changed = next(st.sessions[at]);
      if (changed === st.sessions[at]) return null;
      const sessions = [...st.sessions];
      sessions[at] = changed;
      return { sessions };
    });
  const asSession = (s: OrvoChatSession): Session => ({ ...newSession({ id: s.id }), ...s, runtimeMode: s.runtimeMode as RuntimeMode }) as Session;

  return {
    homeFolder: () => parts.home,
    loadSession: (id) => parts.sessions.loadSession(id),
    newSession: (cwd, like) =>
      newSession({
        cwd,
        harness: like?.harness,
        model: like?.model,
        runtimeMode: like?.runtimeMode as RuntimeMode | undefined,
        modelSettings: like?.modelSettings as Record<string, string> | undefined,
      }),
    addSession(s) {
      store.set((st) => (st.sessions.some((x) => x.id === s.id) ? null : { sessions: [...st.sessions, asSession(s)] }));
    },
    stopSession: async (id) => {
      await driver()?.stopTurn(id);
    },
    // The session actions tell the user why a removal failed; the caller learns that it did.
    removeSession: async (id) => {
      if (!(await parts.sessions.removeSession(id, "delete", true))) throw new Error(CONVERSATION_NOT_DELETED);
    },
    replaceSession(oldId, next) {
      store.set((st) => ({ sessions: [...st.sessions.filter((s) => s.id !== oldId && s.id !== next.id), asSession(next)] }));
    },
    liveSession: (id) => live(id) as OrvoLiveSession | undefined,
    submit: (id, text, refused) =>
      new Promise<OrvoTurnOutcome>((resolve) => {
        // A refusal may settle before the driver answers; the refusal text wins then.
        let early: OrvoTurnOutcome | null = null;
        let answered = false;
        const d = driver();
        const accepted = !!d && d.submitTurn(id, text, [], { managed: true, onSettled: (o) => (answered ? resolve(o) : (early = o)) });
        answered = true;
        if (!accepted) resolve({ status: "failed", text: "", error: refused });
        else if (early) resolve(early);
      }),
    respondApproval: (id, requestId, decision) => driver()?.respondApproval(id, requestId, decision),
    updateBlocks(id, edit) {
      replace(id, (s) => {
        const blocks = edit(s.blocks as readonly OrvoBlock[]);
        return blocks === (s.blocks as readonly OrvoBlock[]) ? s : { ...s, blocks: blocks as unknown as TranscriptBlock[] };
      });
    },
    saveSession: async (id) => {
      const s = live(id);
      if (s) await writeSession(s);
    },
    noteReply: (id, title) => parts.noteReply?.(id, title),
  };
}
