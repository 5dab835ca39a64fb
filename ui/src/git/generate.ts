// Commit messages and pull request texts written by the AI helper, from the
// staged changes and from the branch's commits, and the pull request text
// built without a helper for folders on other machines.

import { generateCommitText, generatePullRequestText, type HelperFailureKind } from "../aiHelper";
import { gitRangeContext, gitStagedContext, type GitRangeContext } from "../harness/gitContext";

export interface PullRequestContent {
  title: string;
  body: string;
  base: string;
  head: string;
}

export type PullRequestPreparation =
  | { status: "ready"; content: PullRequestContent }
  | { status: "cancelled" }
  | { status: "needs-review"; draft: PullRequestContent; failure: { kind: HelperFailureKind; message: string } };

export const EDITED_WHILE_GENERATING = "A commit message was generated, but you edited the field, so it wasn't applied.";

/** A commit message for what is staged in the folder; fails with the helper's reason. */
export async function generateCommitMessage(cwd: string, preferredAgent?: string, signal?: AbortSignal): Promise<string> {
  const staged = await gitStagedContext(cwd);
  return generateCommitText({ cwd, preferredHarness: preferredAgent, staged: { branch: staged.branch, summary: staged.summary, patch: staged.patch }, signal });
}

/**
 * A commit box's message generation, one at a time: `run` answers the
 * message, or null once cancelled (a failure after a cancel is dropped too).
 */
export class CommitMessageGeneration {
  private controller: AbortController | null = null;

  get running(): boolean {
    return this.controller !== null;
  }

  async run(cwd: string, preferredAgent?: string): Promise<string | null> {
    const controller = new AbortController();
    this.controller = controller;
    try {
      const message = await generateCommitMessage(cwd, preferredAgent, controller.signal);
      return controller.signal.aborted ? null : message;
    } catch (error) {
      if (controller.signal.aborted) return null;
      throw error;
    } finally {
      if (this.controller === controller) this.controller = null;
    }
  }

  /** Stops the running generation; false when none runs. */
  cancel(): boolean {
    const running = this.controller;
    if (!running) return false;
    this.controller = null;
    running.abort();
    return true;
  }
}

/** The title and body of a pull request for the folder's branch: ready, cancelled, or a draft to review with the reason. */
export async function preparePullRequestContent(cwd: string, preferredAgent?: string, signal?: AbortSignal): Promise<PullRequestPreparation> {
  const range = await gitRangeContext(cwd);
  const outcome = await generatePullRequestText({ cwd, range, preferredHarness: preferredAgent, signal });
  const { base, head } = range;
  if (outcome === null) return { status: "cancelled" };
  if (outcome.ok) return { status: "ready", content: { ...outcome.text, base, head } };
  console.debug("[orvex] helper pr", outcome.kind);
  return { status: "needs-review", draft: { ...outcome.draft, base, head }, failure: { kind: outcome.kind, message: outcome.message } };
}

/**
 * The pull request text of the branch's commits and changes, written without a helper. A leading
 * commit name (7 to 40 hexadecimal digits) is cut from the title; shorter words such as "add" stay.
 */
export function rangeContextText(range: GitRangeContext): PullRequestContent {
  const commits = range.commitSummary.trim();
  const changes = range.diffSummary.trim();
  const title = (commits.split("\n")[0] ?? "").replace(/^[0-9a-f]{7,40}\s+/i, "").trim() || `Changes on ${range.head}`;
  const body = [commits && `## Commits\n\n${commits}`, changes && `## Changes\n\n${changes}`].filter(Boolean).join("\n\n");
  return { title, body: body || title, base: range.base, head: range.head };
}

export async function rangeContextPullRequest(cwd: string): Promise<PullRequestContent> {
  return rangeContextText(await gitRangeContext(cwd));
}

/** The number of a pull request from its address ("…/pull/42", followed by "/", "?", "#" or the end). */
export function pullRequestNumber(url: string): number | null {
  const match = /\/pull\/(\d+)(?:[/?#]|$)/.exec(url.trim());
  const n = match ? Number(match[1]) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
}
