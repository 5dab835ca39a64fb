// Turning a listed native conversation into a chat that continues it, and
// the native resume every later turn of such a chat carries.
import { providerSessions, type ProviderSessionCommands } from "./commands";
import type { NativeChat, ProviderConversation } from "./types";

// The workspace functions opening a conversation relies on.
export interface OpenDependencies {
  createChat(harness: string, cwd: string, model?: string, runtimeMode?: string): NativeChat;
  liveChats(): NativeChat[];
  getStoredChat(id: string): Promise<NativeChat | undefined>;
  // True when saved; false or nothing when the chat was removed meanwhile.
  saveNativeChat(chat: NativeChat): Promise<boolean | undefined>;
  bindNativeConversation(provider: string, chatId: string, nativeId: string, cwd: string, accountId?: string, blocks?: NativeChat["blocks"]): void;
  sameFolder(a: string | undefined, b: string | undefined): boolean;
  commands?: Pick<ProviderSessionCommands, "validateSource" | "bind" | "forSession">;
}

export interface OpenOptions {
  model?: string;
  runtimeMode?: string;
}

const account = (id: string | undefined) => id || "default";
const opening = new Map<string, Promise<NativeChat>>();

async function save(deps: OpenDependencies, chat: NativeChat): Promise<void> {
  if (!(await deps.saveNativeChat(chat))) throw new Error("The Orvex conversation was removed before it could be saved.");
}

async function open(conversation: ProviderConversation, deps: OpenDependencies, options: OpenOptions): Promise<NativeChat> {
  const commands = deps.commands ?? providerSessions;
  const provider = conversation.provider;
  const folder = conversation.cwd;
  const accountId = account(conversation.providerAccountId);
  if (!folder.trim() || folder.startsWith("(unknown")) throw new Error("The native conversation's project folder is unavailable.");
  const nativeId = await commands.validateSource(conversation.key, provider, accountId);
  if (nativeId !== conversation.nativeId) throw new Error("Native conversation identity changed.");
  const fresh: NativeChat = {
    ...deps.createChat(provider, folder, options.model, options.runtimeMode),
    providerSessionId: nativeId,
    providerAccountId: accountId,
    title: conversation.title,
  };
  const live = deps.liveChats().find((c) => c.providerSessionId === nativeId);
  if (live && (live.harness !== provider || !deps.sameFolder(live.cwd, folder) || account(live.providerAccountId) !== accountId)) {
    throw new Error("The live Orvex chat does not match this native conversation.");
  }
  const boundId = await commands.bind(conversation.key, live?.id ?? fresh.id, folder, accountId);
  let chat: NativeChat | undefined = live && live.id === boundId ? live : deps.liveChats().find((c) => c.id === boundId);
  const isLive = !!chat;
  if (!chat) chat = await deps.getStoredChat(boundId);
  if (chat) {
    if (chat.harness !== provider || !deps.sameFolder(chat.cwd, folder) || (chat.providerSessionId && chat.providerSessionId !== nativeId) || account(chat.providerAccountId) !== accountId) {
      throw new Error("The saved Orvex chat no longer matches this native conversation.");
    }
    const tookId = !chat.providerSessionId;
    if (tookId) chat = { ...chat, providerSessionId: nativeId };
    if (isLive || tookId) await save(deps, chat);
    deps.bindNativeConversation(provider, chat.id, nativeId, chat.cwd, accountId, chat.blocks);
    return chat;
  }
  const created: NativeChat = { ...fresh, id: boundId };
  await save(deps, created);
  deps.bindNativeConversation(provider, created.id, nativeId, folder, accountId);
  return created;
}

// Opens the conversation in a chat; a second call for the same key while the
// first runs gets the same promise.
export function openNativeConversation(conversation: ProviderConversation, dependencies: OpenDependencies, options: OpenOptions = {}): Promise<NativeChat> {
  const running = opening.get(conversation.key);
  if (running) return running;
  const started = open(conversation, dependencies, options).finally(() => opening.delete(conversation.key));
  opening.set(conversation.key, started);
  return started;
}

// The chat with its native resume set when it continues a native
// conversation; chats of other harnesses come back unchanged.
export async function nativeResumeFor(
  harness: string,
  chat: NativeChat,
  sameFolder: OpenDependencies["sameFolder"],
  commands: Pick<ProviderSessionCommands, "forSession" | "validateSource"> = providerSessions,
): Promise<NativeChat> {
  if (chat.harness !== "claude" && chat.harness !== "codex") return chat;
  const binding = await commands.forSession(chat.id);
  if (!binding) return chat;
  if (harness !== "claude" && harness !== "codex") throw new Error("This conversation must use its original provider.");
  if (!binding.cwd || !sameFolder(binding.cwd, chat.cwd)) throw new Error("This native conversation must use its original project folder.");
  const providerSessionId = await commands.validateSource(binding.key, harness, account(chat.providerAccountId));
  return { ...chat, nativeResume: { providerSessionId } };
}
