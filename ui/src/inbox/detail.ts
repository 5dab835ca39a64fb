// How the detail reads and answers one item of any source: its description,
// its thread (forced on refresh) and a comment or reply. GitHub answers are
// kept by the client: the narrow panel reuses young ones, the Inbox reads
// again every time and shows the kept one meanwhile.

import {
  getGithubWorkItemDetails,
  getGithubWorkItemThread,
  GITHUB_DEFAULT_MAX_AGE_MS,
  peekGithubWorkItemDetails,
  peekGithubWorkItemThread,
  postGithubComment,
  type TrackerDetails,
  type TrackerThread,
} from "../github";
import {
  gitlabFetchDetails,
  gitlabFetchThread,
  gitlabPostComment,
  jiraFetchDetails,
  jiraFetchThread,
  jiraPostComment,
  linearFetchDetails,
  linearFetchThread,
  linearPostComment,
  loadAzureDevOpsDetails,
  loadAzureDevOpsThread,
  postAzureDevOpsComment,
} from "../trackers";
import type { InboxItem } from "./aggregate";

/** How old a kept answer the detail reuses: the panel one read within 30 seconds; the Inbox none (it reads again, sharing a read already running). */
export const detailCacheAge = (mode: "inbox" | "panel"): number | undefined => (mode === "panel" ? GITHUB_DEFAULT_MAX_AGE_MS : undefined);

export interface ItemReader {
  /** `maxAgeMs`: a kept answer this young is the answer (sources that keep none read every time). */
  details(maxAgeMs?: number): Promise<TrackerDetails>;
  thread(force: boolean, maxAgeMs?: number): Promise<TrackerThread>;
  /** The answers kept from an earlier read, shown while the next one runs. */
  kept(): { details: TrackerDetails | null; thread: TrackerThread | null };
  /** `replyTo` is the comment answered: a GitHub review thread's id, a Linear parent comment's id. */
  post(body: string, replyTo?: string): Promise<string>;
}

const keptNone = () => ({ details: null, thread: null });
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function itemReader(item: InboxItem, cwd: string): ItemReader | { error: string } {
  const folder = item.projectPath || cwd;
  switch (item.provider) {
    case "github":
      return {
        details: (maxAgeMs) => getGithubWorkItemDetails(folder, item.repo, item.kind, item.number, maxAgeMs),
        thread: (force, maxAgeMs) => getGithubWorkItemThread(folder, item.repo, item.kind, item.number, force, maxAgeMs),
        kept: () => ({ details: peekGithubWorkItemDetails(item.repo, item.kind, item.number), thread: peekGithubWorkItemThread(item.repo, item.kind, item.number) }),
        post: (body, replyTo) => postGithubComment(folder, item.repo, item.kind, item.number, body, replyTo ?? ""),
      };
    case "linear": {
      const id = str(item.id);
      if (!id) return { error: "Missing Linear issue" };
      return {
        details: () => linearFetchDetails(id),
        kept: keptNone,
        thread: (force) => linearFetchThread(id, { force }),
        post: (body, replyTo) => linearPostComment(id, body, { parentId: replyTo }),
      };
    }
    case "jira": {
      const identifier = str(item.identifier);
      if (!identifier) return { error: "Missing Jira issue" };
      return {
        details: () => jiraFetchDetails(identifier),
        kept: keptNone,
        thread: (force) => jiraFetchThread(identifier, { force }),
        post: (body) => jiraPostComment({ id: str(item.id), identifier }, body),
      };
    }
    case "gitlab":
      return {
        details: () => gitlabFetchDetails(item.repo, item.kind, item.number),
        kept: keptNone,
        thread: (force) => gitlabFetchThread(item.repo, item.kind, item.number, { force }),
        post: (body) => gitlabPostComment(item.repo, item.kind, item.number, body),
      };
    case "azuredevops": {
      const kind = item.kind === "pr" ? "pr" : "issue";
      return {
        details: () => loadAzureDevOpsDetails(item.repo, kind, item.number),
        kept: keptNone,
        thread: (force) => loadAzureDevOpsThread(item.repo, kind, item.number, force),
        post: (body) => postAzureDevOpsComment(item.repo, kind, item.number, body),
      };
    }
  }
}

/** The answer of a merge that GitHub still reports open: queued or set to merge on its own. */
export const MERGE_QUEUED_TEXT = "Merge queued or auto-merge enabled.";
