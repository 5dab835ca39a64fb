// The skills (or the agent tool's own commands) the command picker lists
// after the built-ins. The skills feature registers its source here; until
// then the picker lists the built-in commands only.

import type { CommandEntry } from "./commands";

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
