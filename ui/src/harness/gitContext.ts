// The core's git commands as the agents' text runs and the git views call
// them: one replaceable route for every git command, and the staged-change
// and branch-range contexts a commit message or pull request text is written
// from.

import { invoke as bridgeInvoke } from "../bridge/core";

export interface GitStagedContext {
  branch: string | null;
  summary: string;
  patch: string;
}

export interface GitRangeContext {
  base: string;
  head: string;
  commitSummary: string;
  diffSummary: string;
  diffPatch: string;
}

type Invoker = (name: string, args: Record<string, unknown>) => Promise<unknown>;

let invoker: Invoker = bridgeInvoke as unknown as Invoker;

/** Replaces the command invoker (the remote-host feature routes projects on other machines here). */
export function setGitInvoker(next: Invoker): void {
  invoker = next;
}

export function runGitCommand<T>(name: string, args: Record<string, unknown>): Promise<T> {
  return invoker(name, args) as Promise<T>;
}

export function gitStagedContext(cwd: string, paths?: string[]): Promise<GitStagedContext> {
  const args: Record<string, unknown> = { cwd };
  if (paths) args.paths = paths;
  return runGitCommand<GitStagedContext>("git_staged_context", args);
}
export const gitRangeContext = (cwd: string) => runGitCommand<GitRangeContext>("git_range_context", { cwd });
