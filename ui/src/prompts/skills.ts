// The skills (or the agent tool's own commands) the command picker lists
// after the built-ins. The skills feature registers its source here; until
// then the picker lists the built-in commands only.

import { useSyncExternalStore } from "react";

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
  /** Other names the picker finds the entry by ("quota" for "usage"). */
  aliases?: readonly string[];
}

export interface SessionSkills {
  entries: readonly CommandEntry[];
  /** The tool's native command list: its names keep their own rules and the list is not cut. */
  native: boolean;
}

export type SkillSource = (session: { id: string; harness: string; cwd: string }) => SessionSkills;

/** How a source tells the composers its lists changed, and reloads one on demand (a picker opened). */
export interface SkillSourceHooks {
  subscribe(listener: () => void): () => void;
  refresh(session: { id: string; harness: string; cwd: string }): void;
}

const NONE: SessionSkills = { entries: [], native: false };
const QUIET: SkillSourceHooks = { subscribe: () => () => undefined, refresh: () => undefined };
let source: SkillSource = () => NONE;
let hooks: SkillSourceHooks = QUIET;
const sourceListeners = new Set<() => void>();

/** `next` must answer the same object while its list is unchanged (the composers compare them). */
export function setComposerSkillSource(next: SkillSource | null, nextHooks: SkillSourceHooks | null = null): void {
  source = next ?? (() => NONE);
  hooks = nextHooks ?? QUIET;
  for (const l of [...sourceListeners]) l();
}

export const composerSkills = (session: { id: string; harness: string; cwd: string }): SessionSkills => source(session);

export const refreshComposerSkills = (session: { id: string; harness: string; cwd: string }): void => hooks.refresh(session);

function subscribeSource(listener: () => void): () => void {
  sourceListeners.add(listener);
  let off = hooks.subscribe(listener);
  let current = hooks;
  const onSourceChange = () => {
    if (current === hooks) return;
    off();
    current = hooks;
    off = hooks.subscribe(listener);
  };
  sourceListeners.add(onSourceChange);
  return () => {
    sourceListeners.delete(listener);
    sourceListeners.delete(onSourceChange);
    off();
  };
}

/** The session's skills, rendered again whenever the source's lists change. */
export function useComposerSkills(session: { id: string; harness: string; cwd: string }): SessionSkills {
  return useSyncExternalStore(subscribeSource, () => source(session));
}
