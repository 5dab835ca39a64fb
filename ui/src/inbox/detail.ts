// How the detail reads and answers one item of any source: its description,
// its thread (forced on refresh) and a comment or reply.

import { getGithubWorkItemDetails, getGithubWorkItemThread, GITHUB_DEFAULT_MAX_AGE_MS, postGithubComment, type TrackerDetails, type TrackerThread } from "../github";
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

export interface ItemReader {
  details(): Promise<TrackerDetails>;
  thread(force: boolean): Promise<TrackerThread>;
  /** `replyTo` is the comment answered: a GitHub review thread's id, a Linear parent comment's id. */
  post(body: string, replyTo?: string): Promise<string>;
}

const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function itemReader(item: InboxItem, cwd: string): ItemReader | { error: string } {
  const folder = item.projectPath || cwd;
  switch (item.provider) {
    case "github":
      return {
        details: () => getGithubWorkItemDetails(folder, item.repo, item.kind, item.number, GITHUB_DEFAULT_MAX_AGE_MS),
        thread: (force) => getGithubWorkItemThread(folder, item.repo, item.kind, item.number, force, GITHUB_DEFAULT_MAX_AGE_MS),
        post: (body, replyTo) => postGithubComment(folder, item.repo, item.kind, item.number, body, replyTo ?? ""),
      };
    case "linear": {
      const id = str(item.id);
      if (!id) return { error: "Missing Linear issue" };
      return {
        details: () => linearFetchDetails(id),
        thread: (force) => linearFetchThread(id, { force }),
        post: (body, replyTo) => linearPostComment(id, body, { parentId: replyTo }),
      };
    }
    case "jira": {
      const identifier = str(item.identifier);
      if (!identifier) return { error: "Missing Jira issue" };
      return {
        details: () => jiraFetchDetails(identifier),
        thread: (force) => jiraFetchThread(identifier, { force }),
        post: (body) => jiraPostComment({ id: str(item.id), identifier }, body),
      };
    }
    case "gitlab":
      return {
        details: () => gitlabFetchDetails(item.repo, item.kind, item.number),
        thread: (force) => gitlabFetchThread(item.repo, item.kind, item.number, { force }),
        post: (body) => gitlabPostComment(item.repo, item.kind, item.number, body),
      };
    case "azuredevops": {
      const kind = item.kind === "pr" ? "pr" : "issue";
      return {
        details: () => loadAzureDevOpsDetails(item.repo, kind, item.number),
        thread: (force) => loadAzureDevOpsThread(item.repo, kind, item.number, force),
        post: (body) => postAzureDevOpsComment(item.repo, kind, item.number, body),
      };
    }
  }
}

/** The answer of a merge that GitHub still reports open: queued or set to merge on its own. */
export const MERGE_QUEUED_TEXT = "Merge queued or auto-merge enabled.";
