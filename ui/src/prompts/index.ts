// Saved prompts: the store's client, their titles and ranking, and the
// trigger words ("!" and "#") the composers' pickers look for, and the
// skills the command picker lists after the built-ins.
export * from "./savedPrompts";
export * from "./trigger";
export { composerSkills, refreshComposerSkills, setComposerSkillSource, useComposerSkills, type CommandEntry, type SessionSkills, type SkillSource, type SkillSourceHooks } from "./skills";
export { useSavedPrompts, type SavedPromptsState } from "./useSavedPrompts";
export { SavedPromptForm, type PromptDraft, type SavedPromptFormProps } from "./views/SavedPromptForm";
export { SaveToPromptsDialog } from "./views/SaveToPromptsDialog";
export { PromptsSettingsPage } from "./views/PromptsSettingsPage";
