// The Jira client: its seven commands, the cached details and threads (an
// answer asked for before a reset is returned but not cached), and the
// projects the user keeps out of the inbox.
import { call } from "../lib/bridgeCall";
import { recordInboxAction } from "../github";
import { FetchCache, readHiddenIds, visibleIds, writeHiddenIds } from "./shared";
import type { TrackerDetails, TrackerItem, TrackerThread } from "./types";

export const JIRA_HIDDEN_PROJECTS_KEY = "orvex.jiraHiddenProjects";
export const JIRA_CHANGE_EVENT = "orvex:jira-change";
export const JIRA_EXAMPLE_SITE = "https://your-site.atlassian.net";
export const JIRA_API_TOKENS_PAGE = "https://id.atlassian.com/manage-profile/security/api-tokens";

export interface JiraStatus {
  connected: boolean;
  site: string;
  email: string;
}
export interface JiraProject {
  id: string;
  key: string;
  name: string;
}
export interface JiraListOptions {
  assignedToMe: boolean;
  state: string;
  projectIds: string[];
  limit?: number;
}

const details = new FetchCache<TrackerDetails>();
const threads = new FetchCache<TrackerThread>();
let generation = 0;

export function jiraResetCaches(): void {
  generation += 1;
  details.clear();
  threads.clear();
}

export const jiraStatus = () => call<JiraStatus>("jira_status");
export async function jiraConnect(settings: { site: string; email: string; token: string }): Promise<JiraStatus> {
  const status = await call<JiraStatus>("jira_set_config", { site: settings.site.trim(), email: settings.email.trim(), token: settings.token.trim() });
  jiraResetCaches();
  return status;
}
export async function jiraDisconnect(): Promise<JiraStatus> {
  const status = await call<JiraStatus>("jira_set_config", { site: "", email: "", token: "" });
  jiraResetCaches();
  return status;
}
export const jiraListProjects = () => call<JiraProject[]>("jira_list_projects");
export const jiraVisibleProjectIds = (projects: readonly JiraProject[], hiddenIds: readonly string[]) => visibleIds(projects, hiddenIds);
export const jiraListIssues = (options: JiraListOptions) =>
  call<TrackerItem[]>("jira_list_issues", { assignedToMe: options.assignedToMe, state: options.state, projectIds: options.projectIds, limit: options.limit });

export const jiraCachedDetails = (key: string) => details.get(key);
export function jiraFetchDetails(key: string): Promise<TrackerDetails> {
  const asked = generation;
  return details.fetch(key, () => call<TrackerDetails>("jira_issue_details", { key }), { share: false, store: () => generation === asked });
}
export const jiraCachedThread = (key: string) => threads.get(key);
export function jiraFetchThread(key: string, options: { force?: boolean } = {}): Promise<TrackerThread> {
  const asked = generation;
  let request: Promise<TrackerThread> | undefined;
  request = threads.fetch(key, () => call<TrackerThread>("jira_issue_thread", { key }), {
    ...options,
    store: () => generation === asked && threads.pending.get(key) === request,
  });
  return request;
}

export async function jiraPostComment(item: { id: string; identifier: string }, body: string): Promise<string> {
  const url = await call<string>("jira_issue_comment", { key: item.identifier, body: body.trim() });
  threads.drop(item.identifier);
  recordInboxAction({ provider: "jira", kind: "jira", id: item.id });
  return url;
}

export const jiraHiddenProjectIds = () => readHiddenIds(JIRA_HIDDEN_PROJECTS_KEY);
export const jiraSetHiddenProjectIds = (ids: readonly string[]) => writeHiddenIds(JIRA_HIDDEN_PROJECTS_KEY, ids, JIRA_CHANGE_EVENT);
export const jiraNotifyChange = () => window.dispatchEvent(new Event(JIRA_CHANGE_EVENT));
