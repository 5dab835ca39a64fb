// The records the native-conversation code shares with the core and with the
// workspace that uses it.

export type NativeProvider = "claude" | "codex";

// One conversation as the core lists it.
export interface ProviderConversation {
  key: string;
  provider: NativeProvider;
  nativeId: string;
  sourceRoot: string;
  providerAccountId: string;
  title: string;
  cwd: string;
  updatedAt: number;
  archived: boolean;
  orvexSessionId: string | null;
}

export interface ConversationPage {
  conversations: ProviderConversation[];
  diagnostics: string[];
  nextOffset: number | null;
}

export interface HistoryWindow {
  text: string;
  start: number;
  hasEarlier: boolean;
}

export interface SessionSourceBinding {
  key: string;
  cwd: string | null;
}

export interface TurnModel {
  harness: "claude";
  id: string;
  name: string;
  settings?: { effort: string };
}

// One earlier turn read from the tool's own transcript.
export interface HistoryItem {
  id: string;
  role: "user" | "assistant" | "tool";
  text: string;
  at?: number;
  nativeId?: string;
  turnModel?: TurnModel;
}

// The fields of a chat this code reads and writes.
export interface NativeChat {
  id: string;
  harness: string;
  cwd: string;
  providerSessionId?: string;
  providerAccountId?: string;
  title?: string;
  model?: string;
  modelSettings?: Record<string, string>;
  runtimeMode?: string;
  blocks: ChatBlock[];
  busy?: boolean;
  externalTurnId?: string;
  ephemeral?: boolean;
  inboxAsk?: boolean;
  nativeResume?: { providerSessionId: string };
  [key: string]: unknown;
}

export interface ChatBlock {
  id: string;
  role: string;
  text: string;
  providerMessageId?: string;
  externalTurnId?: string;
  startedAt?: number;
  sentAt?: number;
  durationMs?: number;
  draft?: boolean;
  turnModel?: TurnModel;
  tool?: { title: string; kind: string; status: string };
  [key: string]: unknown;
}

export type HistoryState =
  | { status: "none" }
  | { status: "loading" }
  | { status: "error"; message: string }
  | {
      status: "ready";
      provider: NativeProvider;
      items: HistoryItem[];
      visible: number;
      hasEarlier: boolean;
      loadingEarlier: boolean;
      earlierError?: string;
    };
