// Saved prompts: the store's client, their titles and ranking, and the
// trigger words ("!" and "#") with the picker every composer hosts for them,
// the skills the command picker lists after the built-ins, and the views:
// the save form and dialog and the Prompts page.
export * from "./savedPrompts";
export * from "./trigger";
export { composerSkills, refreshComposerSkills, setComposerSkillSource, useComposerSkills, type CommandEntry, type SessionSkills, type SkillSource, type SkillSourceHooks } from "./skills";
export { useSavedPrompts, type SavedPromptsState } from "./useSavedPrompts";
export { SavedPromptForm, type PromptDraft, type SavedPromptFormProps } from "./views/SavedPromptForm";
export { SaveToPromptsDialog } from "./views/SaveToPromptsDialog";
export { PromptsSettingsPage } from "./views/PromptsSettingsPage";
export { useTriggerPicker, type TriggerPicker, type TriggerSource } from "./triggerPicker";
export { promptSource } from "./promptSource";
