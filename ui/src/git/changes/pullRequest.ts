// The pull request of a folder's branch, as the changes panel's flags read it,
// and the places where the GitHub feature plugs in. `git_pr_status` and
// `git_pr_create` are answered by the GitHub feature of the core; until it
// answers, every status reads as null and the pull-request buttons stay off.

import { useEffect, useState, type ComponentType } from "react";
import type { GitPrStatus } from "../types";
import { pullRequestNumber, type PullRequestContent } from "../generate";
import { gitPrCreate, gitPrStatus } from "../wrappers";
import { openUrl } from "../../lib/drag";

const prCache = new Map<string, GitPrStatus | null>();

export function usePullRequestStatus(cwd: string, branch: string | null | undefined, reloadCounter = 0): GitPrStatus | null {
  const usable = !!cwd && cwd !== "~" && !!branch;
  const [status, setStatus] = useState<GitPrStatus | null>(() => (usable ? (prCache.get(cwd) ?? null) : null));
  useEffect(() => {
    if (!usable) {
      setStatus(null);
      return;
    }
    let live = true;
    const load = () =>
      gitPrStatus(cwd).then(
        (answer) => {
          prCache.set(cwd, answer ?? null);
          if (live) setStatus(answer ?? null);
        },
        () => {
          prCache.set(cwd, null);
          if (live) setStatus(null);
        },
      );
    void load();
    window.addEventListener("focus", load);
    return () => {
      live = false;
      window.removeEventListener("focus", load);
    };
  }, [cwd, branch, usable, reloadCounter]);
  return usable ? status : null;
}

export interface InboxAction {
  provider: "github";
  kind: "pr";
  number: number;
  projectPath: string;
}

/** The "Pull request details" dialog: the draft to edit, the reason it needs review, and the create action. */
export interface PullRequestDetailsProps {
  cwd: string;
  /** The agent tool that writes texts ("Try again" asks it again). */
  textHarness?: string;
  draft: PullRequestContent;
  error: string;
  pushed: boolean;
  onCreate(content: PullRequestContent): Promise<void>;
  onClose(): void;
}

export interface PullRequestServices {
  /** Records a pull request the user acted on, for the inbox. */
  recordInboxAction(action: InboxAction): void;
  /** The dialog that reviews a draft the helper could not finish; without it the reason is shown alone. */
  DetailsDialog: ComponentType<PullRequestDetailsProps> | null;
}

const services: PullRequestServices = { recordInboxAction: () => {}, DetailsDialog: null };

/** The GitHub feature gives its inbox recorder and its pull request dialog here. */
export function setPullRequestServices(next: Partial<PullRequestServices>): void {
  Object.assign(services, next);
}

export const pullRequestServices = (): Readonly<PullRequestServices> => services;

/** Notes the user's own pull request action for the inbox (nothing without a number). */
export function recordPullRequestAction(projectPath: string, number: number | null | undefined): void {
  if (number) pullRequestServices().recordInboxAction({ provider: "github", kind: "pr", number, projectPath });
}

/** Creates the pull request, records it and opens its address in the browser. */
export async function createAndOpenPullRequest(cwd: string, { title, body, base, head }: PullRequestContent): Promise<void> {
  const url = String(await gitPrCreate(cwd, title, body, base, head)).trim();
  recordPullRequestAction(cwd, pullRequestNumber(url));
  if (url) await openUrl(url).catch(() => undefined);
}
