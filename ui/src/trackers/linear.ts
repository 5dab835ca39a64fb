// The Linear client: its seven commands, the cached details and threads, and
// the teams the user keeps out of the inbox.
import { call } from "../lib/bridgeCall";
import { recordInboxAction } from "../github";
import { FetchCache, readHiddenIds, visibleIds, writeHiddenIds } from "./shared";
import type { TrackerItem, TrackerThread, TrackerDetails } from "./types";

export const LINEAR_HIDDEN_TEAMS_KEY = "orvex.linearHiddenTeams";
export const LINEAR_CHANGE_EVENT = "orvex:linear-change";

export interface LinearTeam {
  id: string;
  key: string;
  name: string;
}
export interface LinearListOptions {
  assignedToMe: boolean;
  state: string;
  teamIds: string[];
  limit?: number;
}

const details = new FetchCache<TrackerDetails>();
const threads = new FetchCache<TrackerThread>();

export const linearStatus = () => call<{ connected: boolean }>("linear_status");
export const linearConnect = (key: string) => call<{ connected: boolean }>("linear_set_token", { token: key.trim() });
export const linearDisconnect = () => call<{ connected: boolean }>("linear_set_token", { token: "" });
export const linearListTeams = () => call<LinearTeam[]>("linear_list_teams");
export const linearVisibleTeamIds = (teams: readonly LinearTeam[], hiddenIds: readonly string[]) => visibleIds(teams, hiddenIds);
export const linearListIssues = (options: LinearListOptions) =>
  call<TrackerItem[]>("linear_list_issues", { assignedToMe: options.assignedToMe, state: options.state, teamIds: options.teamIds, limit: options.limit });

export const linearCachedDetails = (id: string) => details.get(id);
export const linearFetchDetails = (id: string) => details.fetch(id, () => call<TrackerDetails>("linear_issue_details", { id }), { share: false });
export const linearCachedThread = (id: string) => threads.get(id);
export const linearFetchThread = (id: string, options: { force?: boolean } = {}) =>
  threads.fetch(id, () => call<TrackerThread>("linear_issue_thread", { id }), options);

export async function linearPostComment(id: string, body: string, options: { parentId?: string } = {}): Promise<string> {
  const url = await call<string>("linear_issue_comment", { id, body: body.trim(), parentId: options.parentId?.trim() ?? "" });
  threads.drop(id);
  recordInboxAction({ provider: "linear", kind: "linear", id });
  return url;
}

export const linearHiddenTeamIds = () => readHiddenIds(LINEAR_HIDDEN_TEAMS_KEY);
export const linearSetHiddenTeamIds = (ids: readonly string[]) => writeHiddenIds(LINEAR_HIDDEN_TEAMS_KEY, ids, LINEAR_CHANGE_EVENT);
export const linearNotifyChange = () => window.dispatchEvent(new Event(LINEAR_CHANGE_EVENT));
