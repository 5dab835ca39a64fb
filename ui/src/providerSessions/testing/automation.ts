// What the page offers WebDriver automation of native conversations: the
// list, opening a row in a chat through the same functions a workspace
// passes, the chat's earlier turns and the native resume of its next turn,
// all against the real core. The live chats are those the harness automation
// keeps. Loaded only into a page that automation controls.
import { dispatchBind } from "../../harness/client";
import { newUuid, sameFolder } from "../../harness/adapterKit";
import { defaultModelId } from "../../harness/modelRegistry";
import { loadSession, persistNativeConversation, type LiveSession } from "../../sessionStore";
import { automationChat, setAutomationChat } from "../../adapters/testing/automation";
import { providerSessions } from "../commands";
import { NativeHistoryStore } from "../history";
import { shownBlocks } from "../shown";
import { nativeResumeFor, openNativeConversation, type OpenDependencies } from "../open";
import type { ChatBlock, NativeChat, NativeProvider, ProviderConversation } from "../types";

const history = new NativeHistoryStore();

const openedChats = new Set<string>();
const chatOf = (id: string) => automationChat(id) as unknown as NativeChat | undefined;
const liveChats = (): NativeChat[] => [...openedChats].map(chatOf).filter((c): c is NativeChat => !!c);

const dependencies: OpenDependencies = {
  createChat: (harness, cwd, model, runtimeMode) => ({
    id: newUuid(),
    harness,
    cwd,
    model: model ?? defaultModelId(harness),
    modelSettings: {},
    runtimeMode: runtimeMode ?? "supervised",
    title: harness,
    blocks: [],
  }),
  liveChats,
  getStoredChat: async (id) => ((await loadSession(id)) as NativeChat | null) ?? undefined,
  saveNativeChat: async (chat) => {
    const saved = await persistNativeConversation(chat as unknown as LiveSession);
    if (saved) {
      setAutomationChat(chat as unknown as LiveSession);
      openedChats.add(chat.id);
    }
    return saved !== null;
  },
  bindNativeConversation: (provider, chatId, nativeId, cwd, accountId, blocks) => dispatchBind(provider, chatId, nativeId, cwd, accountId, blocks),
  sameFolder,
};

export interface NativeAutomation {
  list(provider: NativeProvider, accountId?: string): ReturnType<typeof providerSessions.list>;
  open(conversation: ProviderConversation): Promise<NativeChat>;
  // Loads the chat's history and gives the blocks a view would show.
  loadHistory(chatId: string): Promise<{ state: string; blocks: ChatBlock[]; hasEarlier: boolean; error?: string }>;
  showEarlier(chatId: string): Promise<{ blocks: ChatBlock[]; hasEarlier: boolean }>;
  // The chat as its next turn sends it: with the native resume set.
  resumeFor(chatId: string): Promise<NativeChat>;
}

function shown(chatId: string): { blocks: ChatBlock[]; hasEarlier: boolean; state: string; error?: string } {
  const state = history.get(chatId);
  const own = chatOf(chatId)?.blocks ?? [];
  return { state: state.status, ...shownBlocks(state, own), ...(state.status === "error" ? { error: state.message } : {}) };
}

export function exposeNativeConversationsToAutomation(target: Window = window): void {
  const api: NativeAutomation = {
    list: (provider, accountId) => providerSessions.list(provider, accountId, false, 50, 0),
    open: (conversation) => openNativeConversation(conversation, dependencies),
    loadHistory: async (chatId) => {
      const chat = chatOf(chatId);
      await history.ensureLoaded(chatId, chat?.harness ?? "", chat?.providerAccountId, true);
      return shown(chatId);
    },
    showEarlier: async (chatId) => {
      await history.showEarlier(chatId);
      return shown(chatId);
    },
    resumeFor: async (chatId) => {
      const chat = chatOf(chatId);
      if (!chat) throw new Error(`No chat ${chatId}`);
      return nativeResumeFor(chat.harness, chat, sameFolder);
    },
  };
  (target as unknown as { __ORVEX_NATIVE_AUTOMATION__?: NativeAutomation }).__ORVEX_NATIVE_AUTOMATION__ = api;
}
