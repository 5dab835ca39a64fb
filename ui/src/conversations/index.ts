// Conversations of Claude Code and Codex on this computer: the per-provider
// list, the "Resume session" dialog, continuing a Claude conversation on
// another account and moving a chat between accounts.
export { createConversationListStore, mergeRows, pageReader, readExpandedPage, providerName, PAGING_STUCK, PROVIDERS, type ConversationListStore, type ListSnapshot, type PageReader } from "./listStore";
export { parseResumeInput, PASTE_ONE, UNSUPPORTED_PASTE, type ResumeInput } from "./resumeInput";
export { conversationActions, type ConversationActions } from "./resume";
export * from "./otherAccount";
export { installAccountMoves } from "./accountMoves";
export { accountSwitchAsk, cardPossible, closeAccountSwitch, openAccountSwitch, type AccountSwitchAsk } from "./accountSwitch";
export { AccountSwitchHost } from "./views/AccountSwitchHost";
export { ContinueOnAccountDialog, type ContinueOnAccountDialogProps } from "./views/ContinueOnAccountDialog";
export { accountsOf, offeredProviders, openResumeSession, useOfferedProviders } from "./offered";
export { ConversationList, rowTitle, type ConversationListProps, type CloudPart } from "./views/ConversationList";
export { ResumeSessionDialog, type ResumeSessionDialogProps } from "./views/ResumeSessionDialog";
export { ResumeSessionHost } from "./views/ResumeSessionHost";
export { cloudRailEntries, selectCloudProvider, type CloudRailEntry } from "./cloudRail";
export { CloudSessionsRail, useCloudProviderPanel } from "./views/CloudSessionsRail";
export { remoteControlBadge, remoteControlState, rowChat, type LiveChat } from "./remoteControl";
