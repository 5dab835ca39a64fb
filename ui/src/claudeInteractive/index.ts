// Interactive Claude chats: the native Claude terminal driven from the chat
// (launch, poll, delivery, approvals, park and stop), its hidden mirror, the
// native terminal panel, the "claude" adapter that routes between this
// client and the structured one, and the start-up registration of every adapter.
export { interactiveClaudeRouter } from "./adapter";
export { registerHarnessAdapters } from "./register";
export {
  forgetInteractiveSession,
  hasInteractiveRecord,
  interactiveFolderTrust,
  interactiveExternalTurn,
  interactiveIdleMinutes,
  interactiveStatus,
  interactiveStatusVersion,
  isInteractiveIdle,
  isInteractiveLive,
  parkInteractiveSession,
  reattachInteractiveChat,
  replyInteractiveApproval,
  returnToChat,
  setInteractiveFolderTrust,
  setInteractiveIdleMinutes,
  stopInteractiveSession,
  subscribeInteractiveStatus,
  useNativeTerminal,
  type StoredDiagnostics,
} from "./client";
export { promptMatchesSubmission, promptMatchesSubmissionLoosely, unwrapPastedContent } from "./matching";
export { sendTerminalKey, terminalSnapshot, type TerminalSnapshot } from "./mirror";
export { InteractiveTerminalPanel, useInteractivePanelKind, useNativeTerminalPanel, type InteractiveTerminalPanelProps } from "./views/InteractiveTerminalPanel";
