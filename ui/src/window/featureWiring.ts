// The root's wiring of the features that make or show sessions of their own:
// inbox questions, activity Ask chats (their list is the activity feature's), reminders, the cards on sessions,
// release notes, remote snapshots, the sign-in prompt and the Claude
// remote-control registration. Each feature that is not part of the program
// yet reaches in through `provideFeatureServices`; until then the wiring
// does what it can without it and fails with the feature's own message.

import { showDialog } from "../lib/dialog";
import { prefs, remoteControlSessionIds } from "../lib/preferences";
import { changelogFor, NOTES_NOT_AVAILABLE } from "../updates";
import { defaultCwd, writeSession } from "./services";
import { newSession, type Session } from "../workspace";
import type { RootActions } from "../workspace";
import type { WorkspaceActions } from "./actions";
import type { ProjectActions } from "./projectActions";
import type { SessionActions } from "./sessionActions";
import { createNativeConversationActions } from "./nativeConversations";
import { defaultSessionHooks } from "./sessionActions";
import { featureServices, type InboxItem, type RunOutcome } from "../workspace";
import { askChatList } from "../activity";
import { listScratchSessions } from "../sessionStore";
import { windowTurnDriver } from "../turns";

/** What the wiring is given of the root: the window's actions without the wiring itself. */
export interface RootBase extends RootActions {
  tabs: WorkspaceActions;
  sessions: SessionActions;
  projects: ProjectActions;
}

export const CONVERSATION_GONE = "This conversation is no longer available.";
export const SESSION_GONE = "This session is no longer available.";
export const REMINDER_NEEDS_MESSAGE = "Send a message in this conversation before setting a reminder.";
export const DELETE_ASK_CHAT = "Delete this Ask chat? This can’t be undone.";

// ---- the wiring ---------------------------------------------------------------------------

export type AskStatus = "idle" | "opening" | "error";

export interface FeatureWiringState {
  activityAsk: { id: string | null; status: AskStatus };
  releaseNotesVersion: string | null;
}

/** The sign-in prompt's key for a session: the last user message, else the last block. */
export function signInKey(s: Session): string {
  const lastUser = [...s.blocks].reverse().find((b) => b.role === "user");
  const last = lastUser ?? s.blocks[s.blocks.length - 1];
  return `${s.id}:${last?.id ?? "auth"}`;
}

export function createFeatureWiring(root: RootBase) {
  const { store } = root;
  const live = (id: string) => store.get().sessions.find((s) => s.id === id);
  const addLive = (s: Session) => store.set((st) => ({ sessions: [...st.sessions, s] }));
  const replaceLive = (id: string, next: (s: Session) => Session) =>
    store.set((st) => {
      let changed = false;
      const sessions = st.sessions.map((s) => {
        if (s.id !== id) return s;
        const n = next(s);
        if (n !== s) changed = true;
        return n;
      });
      return changed ? { sessions } : null;
    });

  let state: FeatureWiringState = { activityAsk: { id: null, status: "idle" }, releaseNotesVersion: null };
  const listeners = new Set<() => void>();
  const set = (patch: Partial<FeatureWiringState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  // ---- inbox questions ----
  const pendingAsks = new Map<string, Promise<string>>();
  const itemKey = (item: InboxItem) => featureServices().inboxItemKey?.(item) ?? `${item.provider}:${item.url}`;

  async function makeAsk(item: InboxItem, key: string): Promise<string> {
    const existing = store.get().sessions.find((s) => (s.inboxAsk as { key?: string } | undefined)?.key === key);
    if (existing) return existing.id;
    let folder = item.projectPath || store.get().projectCwd;
    if (!folder || folder === "~") folder = (await defaultCwd()) || "~";
    const { inboxItemDescription } = featureServices();
    const description = inboxItemDescription ? await inboxItemDescription(item) : undefined;
    const session: Session = {
      ...newSession({ cwd: folder }),
      title: `Ask · ${item.title}`,
      inboxAsk: { key, title: item.title, url: item.url, provider: item.provider, ...(description !== undefined ? { description } : {}) },
    };
    addLive(session);
    return session.id;
  }

  /** The item's question session, made once per key; repeated requests share one. */
  function inboxAskSession(item: InboxItem): Promise<string> {
    const key = itemKey(item);
    const pending = pendingAsks.get(key);
    if (pending) return pending;
    const request = makeAsk(item, key).finally(() => pendingAsks.delete(key));
    pendingAsks.set(key, request);
    return request;
  }

  /** The item's question session replaced by a fresh one with the same agent, folder, settings, title and context. */
  async function restartInboxAsk(item: InboxItem): Promise<string> {
    const oldId = await inboxAskSession(item);
    const old = live(oldId);
    if (!old) throw new Error(CONVERSATION_GONE);
    if (old.busy) await windowTurnDriver()?.stopTurn(oldId);
    if (!(await root.sessions.removeSession(oldId, "delete", true))) throw new Error(SESSION_GONE);
    const fresh: Session = {
      ...newSession({ cwd: old.cwd, harness: old.harness, model: old.model, runtimeMode: old.runtimeMode, modelSettings: old.modelSettings }),
      title: old.title,
      inboxAsk: old.inboxAsk,
    };
    addLive(fresh);
    return fresh.id;
  }

  // ---- activity Ask chats ----
  let askCounter = 0;
  async function openActivityAsk(id: string | null, fresh = false): Promise<void> {
    const request = ++askCounter;
    set({ activityAsk: { ...state.activityAsk, status: "opening" } });
    try {
      let session: Session | null = null;
      if (!fresh) {
        const wanted = id ?? askChatList.get().lastOpenId;
        if (wanted && askChatList.get().ids.includes(wanted)) session = await root.sessions.loadSession(wanted);
      }
      if (!session) {
        const created = newSession({ cwd: "~", runtimeMode: "auto" });
        const { ensureScratchChat } = featureServices();
        const folder = ensureScratchChat ? await ensureScratchChat(created.id) : "~";
        session = { ...created, cwd: folder };
        askChatList.add(session.id);
        addLive(session);
      }
      if (request !== askCounter) return;
      askChatList.setLastOpen(session.id);
      set({ activityAsk: { id: session.id, status: "idle" } });
      // Without the saved list nothing is known to be gone: the prune waits for the next open.
      await pruneAsks().catch(() => undefined);
    } catch {
      if (request === askCounter) set({ activityAsk: { ...state.activityAsk, status: "error" } });
    }
  }

  /** Drops Ask ids whose session is gone, and every empty one but the last; a saved session has a turn. */
  async function pruneAsks(): Promise<void> {
    const hasTurn = new Map<string, boolean>();
    for (const saved of await listScratchSessions()) hasTurn.set(saved.id, true);
    for (const s of store.get().sessions) hasTurn.set(s.id, hasTurn.get(s.id) === true || s.blocks.some((b) => b.role === "user"));
    askChatList.prune(hasTurn);
  }

  async function deleteActivityAsk(id: string): Promise<void> {
    if (!askChatList.has(id)) return;
    if (!(await showDialog({ message: DELETE_ASK_CHAT, kind: "warning", confirmLabel: "Delete" }))) return;
    if (!(await root.sessions.removeSession(id, "delete", true))) return;
    askChatList.remove(id);
    set({ activityAsk: { id: null, status: state.activityAsk.status } });
    const rest = askChatList.get().ids;
    if (rest.length) await openActivityAsk(rest[rest.length - 1]);
    else set({ activityAsk: { id: null, status: "idle" } });
  }

  // ---- reminders ----
  async function openReminderSession(id: string): Promise<void> {
    const s = await root.sessions.loadSession(id);
    if (!s) throw new Error(CONVERSATION_GONE);
    await root.sessions.openSessionInProject(id);
  }

  async function checkReminderTargets(ids: readonly string[]): Promise<void> {
    for (const id of ids) {
      const s = live(id);
      if (s && !(await writeSession(s))) throw new Error(REMINDER_NEEDS_MESSAGE);
    }
  }

  function acknowledgeSession(id: string): void {
    featureServices().dismissDueReminder?.(id);
    const card = live(id)?.linkedWorkItemUpdateCard as { updatedAt?: number } | undefined;
    if (card && typeof card.updatedAt === "number") {
      featureServices().markLinkedUpdateSeen?.(id, card.updatedAt);
      const seen = card.updatedAt;
      replaceLive(id, (s) => {
        const now = s.linkedWorkItemUpdateCard as { updatedAt?: number } | undefined;
        if (!now || now.updatedAt !== seen) return s;
        const { linkedWorkItemUpdateCard: _gone, ...rest } = s;
        return rest as Session;
      });
    }
  }

  // ---- cards ----
  function setLinkedUpdateCard(id: string, change: (card: unknown) => unknown): void {
    replaceLive(id, (s) => {
      const next = change(s.linkedWorkItemUpdateCard);
      if (next === s.linkedWorkItemUpdateCard) return s;
      if (next === undefined || next === null) {
        const { linkedWorkItemUpdateCard: _gone, ...rest } = s;
        return rest as Session;
      }
      return { ...s, linkedWorkItemUpdateCard: next };
    });
  }

  const dismiss = (field: "inboxCard" | "linkedWorkItemUpdateCard" | "noteCard" | "handoffCard") => (id: string) =>
    replaceLive(id, (s) => {
      if (!(field in s)) return s;
      const copy = { ...s } as Record<string, unknown>;
      delete copy[field];
      return copy as unknown as Session;
    });

  // ---- release notes ----
  async function showReleaseNotes(version: string): Promise<void> {
    if (!changelogFor(version)) {
      await showDialog({ message: NOTES_NOT_AVAILABLE });
      return;
    }
    set({ releaseNotesVersion: version.trim() });
  }

  // ---- remote snapshots ----
  const lastSnapshot = new Map<string, unknown>();
  async function applyRemoteSnapshot(id: string, snapshot: Partial<Session> | null): Promise<void> {
    if (!snapshot) {
      lastSnapshot.delete(id);
      replaceLive(id, (s) => ({ ...s, title: "New remote session", blocks: [], busy: false, pendingQuestion: undefined }));
      return;
    }
    if (lastSnapshot.get(id) === snapshot) return;
    lastSnapshot.set(id, snapshot);
    const s = live(id);
    const mapping = s ? featureServices().remoteMapping?.(s.cwd) : null;
    if (!s || !mapping) return;
    const merge = (local: Session): Session => {
      const merged = { ...local, ...snapshot, id: local.id, cwd: local.cwd } as Session;
      const folder = (snapshot as { cwd?: string }).cwd;
      merged.worktreeCwd = !folder || folder === mapping.folder ? undefined : mapping.machinePath(folder);
      return merged;
    };
    const next = merge(s);
    if (s.busy && !next.busy) {
      let outcome: RunOutcome;
      if (featureServices().userStoppedTurn?.(id)) outcome = { status: "stopped", reason: "Stopped by you" };
      else {
        const error = [...next.blocks].reverse().find((b) => (b as { notice?: string }).notice === "error");
        outcome = error ? { status: "blocked", reason: String(error.text ?? "") } : { status: "done" };
      }
      featureServices().forgetUserStop?.(id);
      await featureServices().reportRunEnd?.(id, outcome).catch(() => undefined);
    }
    if (live(id) && featureServices().remoteMapping?.(live(id)!.cwd)) replaceLive(id, merge);
  }

  // ---- sign-in prompt ----
  const signInSeen = new Set<string>();
  let signInStarted = false;
  /** The key of a sign-in prompt to open for the focused session, or null; each key opens once. */
  function signInPromptFor(s: Session | undefined, failedAuth: (s: Session) => boolean): string | null {
    if (!signInStarted) {
      signInStarted = true;
      for (const x of store.get().sessions) if (failedAuth(x)) signInSeen.add(signInKey(x));
    }
    if (!s || !failedAuth(s)) return null;
    const key = signInKey(s);
    if (signInSeen.has(key)) return null;
    signInSeen.add(key);
    return key;
  }

  /** Follows the focused session: opens the sign-in dialog once per failing key, closes it when the focus moves. */
  let signInFor: string | null = null;
  function followSignIn(failedAuth: (s: Session) => boolean): void {
    const focused = store.get();
    const tab = focused.tabs.find((t) => t.id === focused.activeTabId);
    const s = tab ? live(tab.focusedId) : undefined;
    if (signInFor !== null && s?.id !== signInFor) {
      signInFor = null;
      featureServices().closeSignIn?.();
    }
    const { openSignIn } = featureServices();
    if (s && signInPromptFor(s, failedAuth) && openSignIn) {
      signInFor = s.id;
      openSignIn(s.harness, s.id);
    }
  }

  // ---- Claude remote control ----
  const seenForRemoteControl = new Set<string>();
  function registerRemoteControl(register: (request: { harness: string; sessionId: string; enabled: boolean; name?: string }) => void): void {
    const on = prefs.claudeRemoteControlSessions.load();
    const choices = prefs.claudeRemoteControlChoices.load();
    const made = remoteControlSessionIds();
    let choicesChanged = false;
    let onChanged = false;
    for (const s of store.get().sessions) {
      if (s.harness !== "claude" || s.cwd.startsWith("remote://") || seenForRemoteControl.has(s.id)) continue;
      seenForRemoteControl.add(s.id);
      const brandNew = s.blocks.length === 0 && !s.providerSessionId && !(s as { sidechat?: unknown }).sidechat && !s.inboxAsk;
      if (brandNew && !made.has(s.id)) {
        const enabled = prefs.newChatExecution.load() === "remote";
        choices.add(s.id);
        choicesChanged = true;
        if (enabled) {
          on.add(s.id);
          onChanged = true;
        }
      }
      try {
        register({ harness: "claude", sessionId: s.id, enabled: on.has(s.id), name: s.title || undefined });
      } catch {
        // a registry that refuses is left alone
      }
    }
    if (choicesChanged) prefs.claudeRemoteControlChoices.save(choices);
    if (onChanged) prefs.claudeRemoteControlSessions.save(on);
  }

  // ---- native conversations ----
  const listChanged = defaultSessionHooks.listChanged;
  const native = createNativeConversationActions(store, {
    openSession: (id) => root.sessions.openSession(id),
    closeSurfaces: () => root.views.closeSurfaces(),
    reloadHistory: () => listChanged({ kind: "reload", cwd: store.get().projectCwd }),
    unarchived: (id) => listChanged({ kind: "update", sessionId: id, patch: { archived: false } }),
    postStatus: (id, text) => replaceLive(id, (s) => ({ ...s, blocks: [...s.blocks, { id: `status-${Date.now().toString(36)}-${s.blocks.length}`, role: "system", text, notice: "error" }] })),
  });

  return {
    get: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    inboxAskSession,
    restartInboxAsk,
    openActivityAsk,
    deleteActivityAsk,
    openReminderSession,
    checkReminderTargets,
    acknowledgeSession,
    setLinkedUpdateCard,
    dismissInboxCard: dismiss("inboxCard"),
    dismissLinkedUpdateCard: dismiss("linkedWorkItemUpdateCard"),
    dismissNoteCard: dismiss("noteCard"),
    dismissHandoffCard: dismiss("handoffCard"),
    showReleaseNotes,
    closeReleaseNotes: () => set({ releaseNotesVersion: null }),
    applyRemoteSnapshot,
    signInPromptFor,
    followSignIn,
    registerRemoteControl,
    openProviderConversation: native.openProviderConversation,
    setRemoteControl: native.setRemoteControl,
  };
}

export type FeatureWiring = ReturnType<typeof createFeatureWiring>;
