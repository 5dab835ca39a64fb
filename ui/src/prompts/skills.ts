// The skills (or the agent tool's own commands) the command picker lists
// after the built-ins. The skills feature registers its source here; until
// then the picker lists the built-in commands only.


/** One entry of the command picker: a built-in, a skill file or a command of the agent tool. */
export interface CommandEntry {
  kind: "builtin" | "file" | "native" | string;
  name: string;
  invocation: string;
  description: string;
  scope: string;
  source: string;
  /** A file skill's instruction file, read when a message invokes it. */
  path?: string;
  /** A built-in skill's fixed body. */
  body?: string;
}

export interface SessionSkills {
  entries: readonly CommandEntry[];
  /** The tool's native command list: its names keep their own rules and the list is not cut. */
  native: boolean;
}

export type SkillSource = (session: { id: string; harness: string; cwd: string }) => SessionSkills;

const NONE: SessionSkills = { entries: [], native: false };
let source: SkillSource = () => NONE;

export function setComposerSkillSource(next: SkillSource | null): void {
  source = next ?? (() => NONE);
}

export const composerSkills = (session: { id: string; harness: string; cwd: string }): SessionSkills => source(session);
