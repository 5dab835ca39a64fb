// The root's uses of native conversations (the ones Claude Code and Codex
// recorded themselves): opening a listed conversation in a chat that
// continues it, the Remote Control choice of a Claude chat, and what a
// deleted chat leaves behind (its choice, its wish and its provider link).

import { dispatchBind, dispatchRemoteControl, setRemoteControlWanted } from "../harness/client";
import { HarnessRemoteControlError } from "../harness/errors";
import { samePath } from "../lib/paths";
import { prefs } from "../lib/preferences";
import {
  NativeHistoryStore,
  nativeHistory,
  nativeResumeFor,
  openNativeConversation,
  pickSeedModel,
  providerSessions,
  saveSeededModel,
  seedErrorLine,
  type NativeChat,
  type ProviderConversation,
  type ProviderSessionCommands,
} from "../providerSessions";
import { persistNativeConversation, setSessionArchived } from "../sessionStore";
import { loadSession as loadStoredSession } from "./services";
import { newSession, type Session } from "../workspace";
import type { WorkspaceStore } from "../workspace";

export const ARCHIVED_RESTORE_FAILED = "Could not restore the archived Orvex session.";

/** The one history store of native conversations; the transcript reads the same one. */
export { nativeHistory };

// ---- Remote Control choices --------------------------------------------------------------

function editIds(pref: typeof prefs.claudeRemoteControlSessions, change: (ids: Set<string>) => void): void {
  const ids = pref.load();
  const before = ids.size;
  const had = new Set(ids);
  change(ids);
  if (ids.size !== before || [...ids].some((id) => !had.has(id))) pref.save(ids);
}

/** Records that the user decided on Remote Control for a chat, and whether it is wanted. */
export function recordRemoteControlChoice(sessionId: string, enabled: boolean): void {
  editIds(prefs.claudeRemoteControlChoices, (ids) => ids.add(sessionId));
  editIds(prefs.claudeRemoteControlSessions, (ids) => (enabled ? ids.add(sessionId) : ids.delete(sessionId)));
}

/** Drops the wish of a chat (the user's choice stays recorded). */
export function dropRemoteControlWish(harness: string, sessionId: string): void {
  editIds(prefs.claudeRemoteControlSessions, (ids) => ids.delete(sessionId));
  try {
    setRemoteControlWanted({ harness, sessionId, enabled: false });
  } catch {
    // no adapter: nothing holds the wish
  }
}

/** A deleted chat keeps neither its choice nor its wish. */
export function forgetRemoteControl(harness: string, sessionId: string): void {
  editIds(prefs.claudeRemoteControlChoices, (ids) => ids.delete(sessionId));
  dropRemoteControlWish(harness, sessionId);
}

/** A Remote Control event that reports "failed" drops the chat's wish. */
export function followRemoteControlEvent(harness: string, sessionId: string, event: { type?: string; status?: unknown }): void {
  if (event.type === "remoteControl.changed" && event.status === "failed") dropRemoteControlWish(harness, sessionId);
}

// ---- the actions ---------------------------------------------------------------------------

export interface NativeConversationHooks {
  /** Opens a session as the root does (a shown tab, a swap, a blank chat's place or a new tab). */
  openSession(id: string): Promise<void>;
  /** Closes the surfaces, settings and the go-to-file palette over the panes. */
  closeSurfaces(): void;
  /** Reloads the current folder's list of sessions. */
  reloadHistory(): void;
  /** Shows a status line in a chat. */
  postStatus(sessionId: string, text: string): void;
  /** The sidebar shows an unarchived session again. */
  unarchived(sessionId: string): void;
  commands?: Pick<ProviderSessionCommands, "validateSource" | "bind" | "forSession" | "setArchived" | "history">;
  history?: NativeHistoryStore;
}

const toChat = (s: Session): NativeChat => s as unknown as NativeChat;
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function createNativeConversationActions(store: WorkspaceStore, hooks: NativeConversationHooks) {
  const commands = hooks.commands ?? providerSessions;
  const history = hooks.history ?? nativeHistory;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const replace = (next: Session) => store.set((st) => ({ sessions: st.sessions.some((s) => s.id === next.id) ? st.sessions.map((s) => (s.id === next.id ? next : s)) : [...st.sessions, next] }));

  const continues = (s: Session, record: ProviderConversation) =>
    s.providerSessionId === record.nativeId && s.harness === record.provider && samePath(s.cwd, record.cwd) && (s.providerAccountId || "default") === (record.providerAccountId || "default");

  /** Saves a chat that continues a native conversation; false when the chat was removed meanwhile. */
  async function saveNativeChat(chat: NativeChat): Promise<boolean> {
    const s = chat as unknown as Session;
    const ok = (await persistNativeConversation(s as never)) !== null;
    if (ok && live(s.id)) replace(s);
    return ok;
  }

  /** Opens a listed native conversation in the chat that continues it (made when none does). */
  async function openProviderConversation(record: ProviderConversation): Promise<void> {
    const stored = record.orvexSessionId ? await loadStoredSession(record.orvexSessionId).catch(() => null) : null;
    const existing = store.get().sessions.find((s) => continues(s, record));
    const isNew = !stored && !existing;
    let session: Session;
    if (existing?.busy) session = existing;
    else {
      const chat = await openNativeConversation(record, {
        createChat: (harness, cwd, model, runtimeMode) => toChat(newSession({ harness: harness as Session["harness"], cwd, ...(model ? { model } : {}), ...(runtimeMode ? { runtimeMode: runtimeMode as Session["runtimeMode"] } : {}) })),
        liveChats: () => store.get().sessions.map(toChat),
        getStoredChat: async (id) => ((await loadStoredSession(id).catch(() => null)) as unknown as NativeChat | null) ?? undefined,
        saveNativeChat,
        bindNativeConversation: (harness, chatId, nativeId, cwd, accountId, blocks) => {
          try {
            dispatchBind(harness, chatId, nativeId, cwd, accountId, blocks as Session["blocks"]);
          } catch {
            // an adapter that is not live binds when it starts
          }
        },
        sameFolder: samePath,
        commands,
      });
      session = chat as unknown as Session;
      if (!live(session.id)) replace(session);
    }
    if (record.archived) {
      try {
        await setSessionArchived(session.id, false);
      } catch {
        throw new Error(ARCHIVED_RESTORE_FAILED);
      }
      hooks.unarchived(session.id);
      await commands.setArchived(record.key, false);
    }
    const busy = !!live(session.id)?.busy;
    if (!busy) history.forget(session.id);
    hooks.closeSurfaces();
    await hooks.openSession(session.id);
    if (!busy) {
      await history.ensureLoaded(session.id, session.harness, session.providerAccountId || "default", true);
      if (isNew) await seedModel(session.id, record.nativeId);
    }
    hooks.reloadHistory();
  }

  async function seedModel(id: string, nativeId: string): Promise<void> {
    const s = live(id);
    const state = history.get(id);
    if (!s || s.providerSessionId !== nativeId || state.status !== "ready") return;
    const seed = pickSeedModel(toChat(s), state.items);
    if (!seed) return;
    const outcome = await saveSeededModel(toChat(s), seed, {
      latest: (chatId) => live(chatId) as unknown as NativeChat | undefined,
      save: saveNativeChat,
      apply: (chat) => replace(chat as unknown as Session),
    });
    if (outcome.status === "error" && live(id)?.providerSessionId === nativeId) hooks.postStatus(id, seedErrorLine(outcome.message));
  }

  const switches = new Map<string, number>();

  /** Turns Remote Control of a local Claude chat on or off; a newer switch of the same chat makes an older one stop quietly. */
  async function setRemoteControl(sessionId: string, enabled: boolean): Promise<void> {
    const s = live(sessionId);
    if (!s || s.harness !== "claude" || s.cwd.startsWith("remote://")) return;
    const turn = (switches.get(sessionId) ?? 0) + 1;
    switches.set(sessionId, turn);
    const current = () => switches.get(sessionId) === turn;
    recordRemoteControlChoice(sessionId, enabled);
    try {
      setRemoteControlWanted({ harness: s.harness, sessionId, enabled, name: s.title || undefined });
      const chat = await nativeResumeFor(s.harness, toChat(s), samePath, commands);
      if (!current()) return;
      await dispatchRemoteControl({
        harness: s.harness,
        sessionId,
        enabled,
        name: s.title || undefined,
        cwd: chat.nativeResume ? chat.cwd : s.worktreeCwd || s.cwd,
      });
    } catch (error) {
      if (!current()) return;
      const consent = error instanceof HarnessRemoteControlError && error.status === "needs-consent";
      if (!consent) dropRemoteControlWish(s.harness, sessionId);
      hooks.postStatus(sessionId, `Remote Control: ${errorText(error)}`);
      throw error;
    }
  }

  return { openProviderConversation, setRemoteControl };
}

export type NativeConversationActions = ReturnType<typeof createNativeConversationActions>;
