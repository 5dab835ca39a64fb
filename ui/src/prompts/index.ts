// Saved prompts: the store's client, their titles and ranking, and the
// trigger words ("!" and "#") the composers' pickers look for, and the
// skills the command picker lists after the built-ins.
export * from "./savedPrompts";
export * from "./trigger";
export { composerSkills, setComposerSkillSource, type CommandEntry, type SessionSkills, type SkillSource } from "./skills";
