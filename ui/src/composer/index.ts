// The session composer: the message box under a session's chat, its drafts
// and the reading of its commands and keys.

import { installAutomationRuns, installContinueInterrupted, installEscapeToStop, installResumeAtReset } from "../turns";
import { installLimitResets } from "../usage";
import { registerComposerView, registerSessionInUseCheck } from "../workspace";
import { Composer } from "./Composer";
import { ImproverSettingsCards } from "./ImproverSettings";
import { setPromptImproverCards } from "../settings";
import { isSessionInUse } from "./drafts";

export { labelColor } from "./InboxCard";
export { Composer, RESTORE_INPUT_EVENT, COMPOSER_PLACEHOLDER } from "./Composer";
export { AgentChatComposer, type AgentChatComposerProps } from "./AgentChatComposer";
export { OrvoUsageLimit } from "./OrvoUsageLimit";
export { OrvoQueuedReports } from "./OrvoQueuedReports";
export { CommandPicker } from "./TokenPicker";
export { BUILTIN_COMMANDS, QUICK_MODE_COMMANDS, SIDE_QUESTION_HARNESSES, commandEntries, filterCommands, replaceToken, splitModeCommand, stripDraftCommand, stripOrchestratorCommand, tokenAtCaret, type QuickMode } from "./commands";
export { MODE_LOOK, ModePill, detectModeCommand, type ModeLook } from "./ModePill";
export { setMentionSources, mentionCandidates, type MentionSources, type MentionFile, type MentionNote } from "./mentions";
export { setSessionAccess, setSessionModel } from "./sessionChoices";
export { SessionModelPicker } from "./SessionModelPicker";
export { AccessPicker, AntigravityAgentPicker, WorkInPicker, type WorkInControl } from "./ToolbarPickers";
export { composerDrafts, createDraftsStore, isSessionInUse, DRAFTS_KEY, type DraftsStore } from "./drafts";
export { composeMessage, sendKeyAction, recallHistory, withMcpPrefix, type ComposedMessage, type McpTag, type KeyAction } from "./message";

/** Makes session panes show their composer; Escape stops the focused chat's turn; limits without a reset time read it from the account's usage; limited and interrupted chats resume by themselves; due automation runs start. */
export function installComposer(): void {
  registerComposerView(Composer);
  setPromptImproverCards(ImproverSettingsCards);
  registerSessionInUseCheck((s) => isSessionInUse(s));
  installEscapeToStop();
  installResumeAtReset();
  installLimitResets();
  installContinueInterrupted();
  installAutomationRuns();
}
export { BAD_SKILL_NAME, SKILLS_CHANGE_EVENT, createSkillFile, isValidSkillName, slugifySkillName, starterSkill, type SkillFileSystem, type SkillScope } from "./newSkill";
export { NewSkillForm } from "./ChoiceDialogs";
export { PromptMenu, TaskMenu, useTaskSource } from "./TriggerMenus";
export { usePromptImprover, type ImproverInput } from "./promptImprover";
export { IMPROVE_COMMAND, ImproveButton, ImproverStatus, PromptReveal, PROMPT_DISSOLVE, REVEAL_FRESH_MS, peekField } from "./ImproverViews";
