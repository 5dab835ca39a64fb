// The session composer: the message box under a session's chat, its drafts
// and the reading of its commands and keys.

import { installEscapeToStop } from "../turns";
import { registerComposerView } from "../workspace";
import { Composer } from "./Composer";

export { Composer, RESTORE_INPUT_EVENT } from "./Composer";
export { composerDrafts, createDraftsStore, isSessionInUse, DRAFTS_KEY, type DraftsStore } from "./drafts";
export { composeMessage, sendKeyAction, recallHistory, withMcpPrefix, type ComposedMessage, type McpTag, type KeyAction } from "./message";

/** Makes session panes show their composer; Escape stops the focused chat's turn. */
export function installComposer(): void {
  registerComposerView(Composer);
  installEscapeToStop();
}
