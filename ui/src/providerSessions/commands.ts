// The core's native-conversation commands, typed.
import { invoke } from "../bridge/core";
import type { ConversationPage, HistoryWindow, NativeProvider, ProviderConversation, SessionSourceBinding } from "./types";

const account = (id: string | undefined) => id || "default";

export const providerSessions = {
  list(provider: NativeProvider, accountId: string | undefined, includeArchived: boolean, limit: number, offset: number): Promise<ConversationPage> {
    return invoke<ConversationPage>("provider_sessions_list", { provider, accountId: account(accountId), includeArchived, limit, offset });
  },
  find(provider: NativeProvider, accountId: string | undefined, request: { query?: string; includeArchived: boolean; limit: number; offset: number; projectCwd?: string }): Promise<ConversationPage> {
    return invoke<ConversationPage>("provider_sessions_find", { provider, accountId: account(accountId), request });
  },
  resolve(provider: NativeProvider, accountId: string | undefined, nativeId: string): Promise<ProviderConversation> {
    return invoke<ProviderConversation>("provider_sessions_resolve", { provider, accountId: account(accountId), nativeId });
  },
  validateSource(key: string, provider: NativeProvider, accountId: string | undefined): Promise<string> {
    return invoke<string>("provider_sessions_validate_source", { key, provider, accountId: account(accountId) });
  },
  bind(key: string, sessionId: string, cwd: string, accountId: string | undefined): Promise<string> {
    return invoke<string>("provider_sessions_bind", { key, sessionId, cwd, accountId: account(accountId) });
  },
  unbind(sessionId: string): Promise<null> {
    return invoke<null>("provider_sessions_unbind", { sessionId });
  },
  forSession(sessionId: string): Promise<SessionSourceBinding | null> {
    return invoke<SessionSourceBinding | null>("provider_sessions_for_session", { sessionId });
  },
  setArchived(key: string, archived: boolean): Promise<null> {
    return invoke<null>("provider_sessions_set_archived", { key, archived });
  },
  history(key: string, provider: NativeProvider, accountId: string | undefined, end: number | null): Promise<HistoryWindow> {
    return invoke<HistoryWindow>("provider_sessions_history", { key, provider, accountId: account(accountId), end });
  },
};

export type ProviderSessionCommands = typeof providerSessions;
