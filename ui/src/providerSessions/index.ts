// Native conversations of Claude Code and Codex: listing them, opening one in
// a chat that continues it, its earlier turns and its model.
export { providerSessions } from "./commands";
export type { ProviderSessionCommands } from "./commands";
export { HISTORY_PAGE, NativeHistoryStore, historyBeforeOwnTurns, historyBlocks, isInjectedText, nativeIdFromKey, parseHistoryWindow, unwrapPastedContent } from "./history";
export { mergeNativeHistory } from "./merge";
export { pickSeedModel, saveSeededModel, seedErrorLine, SEED_ATTEMPTS } from "./modelSeed";
export type { ModelSeed, SeedDependencies, SeedOutcome } from "./modelSeed";
export { nativeResumeFor, openNativeConversation } from "./open";
export type { OpenDependencies, OpenOptions } from "./open";
export type * from "./types";
export { nativeHistory, shownBlocks, useNativeHistory, type ShownHistory } from "./shown";
