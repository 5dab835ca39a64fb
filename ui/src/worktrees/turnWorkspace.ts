// The worktree a session in worktree mode gets at its first turn: created
// from its chosen base on an automatic branch, which is renamed in the
// background to the name the agent suggests for the prompt.

import { notifyReviewChanged } from "../review";
import { dispatchBranchName } from "../harness/client";
import { samePath } from "../lib/paths";
import { isInteractiveClaude } from "../turns";
import { currentSessionHost, type Session } from "../workspace";
import { automaticBranchName, normaliseSuggestedBranch } from "./names";
import { repositoryOf } from "./nestedRepos";
import { createWorktree, renameWorktreeBranch } from "./wrappers";

const lastUserText = (s: Session) => [...s.blocks].reverse().find((b) => b.role === "user" && !b.draft)?.text ?? "";

/** The session as its first turn in worktree mode sends it; other sessions pass unchanged. */
export async function prepareTurnWorkspace(session: Session): Promise<Session> {
  if (session.workspaceMode !== "worktree" || session.worktreeCwd) return session;
  const base = typeof session.worktreeBase === "string" && session.worktreeBase ? session.worktreeBase : "HEAD";
  const host = currentSessionHost();
  host?.updateSession(session.id, (s) => ({ ...s, worktreePreparing: true }));
  let record, repo;
  try {
    // In a folder of repositories the worktree is one of the chosen repository.
    repo = await repositoryOf(session.cwd);
    record = await createWorktree(repo, automaticBranchName(), base, false);
  } finally {
    host?.updateSession(session.id, (s) => {
      const next = { ...s };
      delete next.worktreePreparing;
      return next;
    });
  }
  const moved = (s: Session): Session => {
    const next: Session = { ...s, worktreeCwd: record.path, branch: record.branch ?? undefined };
    delete next.workspaceMode;
    delete next.worktreeBase;
    return next;
  };
  host?.updateSession(session.id, moved);
  notifyReviewChanged(session.id);
  if (!isInteractiveClaude(session)) void renameFromSuggestion(session, repo, record.path);
  return host?.session(session.id) ?? moved(session);
}

async function renameFromSuggestion(session: Session, repo: string, path: string): Promise<void> {
  try {
    const answer = await dispatchBranchName(session.harness, { cwd: path, message: lastUserText(session), sessionId: session.id, providerAccountId: session.providerAccountId });
    const name = typeof answer === "string" ? normaliseSuggestedBranch(answer) : undefined;
    if (!name) return;
    await renameWorktreeBranch(repo, path, name);
    currentSessionHost()?.updateSession(session.id, (s) => (s.worktreeCwd && samePath(s.worktreeCwd, path) ? { ...s, branch: name } : s));
  } catch {
    // The automatic name stays.
  }
}
