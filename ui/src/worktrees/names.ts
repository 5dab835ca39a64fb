// Branch names of session worktrees.

import { newId } from "../workspace";

export const BRANCH_PREFIX = "ox/";

/** "ox/" and up to eight letters and digits of a fresh id (the time in base 36 when none remain). */
export function automaticBranchName(id: string = newId(), now: number = Date.now()): string {
  const tail = id.replace(/[^a-z0-9]/gi, "").slice(0, 8).toLowerCase();
  return BRANCH_PREFIX + (tail || now.toString(36));
}

/** An agent's suggested name in the program's form, or undefined when nothing is left of it. */
export function normaliseSuggestedBranch(name: string): string | undefined {
  const rest = name.trim().replace(/^(?:ox|orvex)\/+/, "").replace(/^\/+|\/+$/g, "");
  return rest ? BRANCH_PREFIX + rest : undefined;
}

export const shortCommit = (head: string) => head.slice(0, 7);

/** A worktree as the pickers name it: its branch, or "Detached" and seven characters of its commit. */
export const worktreeLabel = (w: { branch: string | null; head: string }) => w.branch || `Detached ${shortCommit(w.head)}`;

/** The branches a worktree can start from: local names, then remote ones as "remote/name", each name once. */
export function baseBranchNames(branches: readonly { name: string; remote: string | null }[]): string[] {
  const names = branches.filter((b) => !b.remote).map((b) => b.name);
  for (const b of branches) if (b.remote) names.push(`${b.remote}/${b.name}`);
  return [...new Set(names)];
}

/** The names holding `query`, compared without case. */
export function matchingNames(names: readonly string[], query: string): string[] {
  const q = query.trim().toLowerCase();
  return q ? names.filter((n) => n.toLowerCase().includes(q)) : [...names];
}
