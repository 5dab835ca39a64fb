// Jira, Linear, GitLab and Azure DevOps in the front end: their clients (used by the
// inbox) and their connection settings on the Inbox settings page.
import { registerInboxCacheReset, registerInboxSettingsBlock } from "../github";
import { AzureDevOpsConnectionSettings, GitLabConnectionSettings, JiraConnectionSettings, LinearConnectionSettings } from "./ConnectionSettings";
import { clearAzureDevOpsCaches } from "./azureDevOps";
import { gitlabResetCaches } from "./gitlab";
import { jiraResetCaches } from "./jira";
import "./trackers.css";

export * from "./jira";
export * from "./linear";
export * from "./gitlab";
export * from "./azureDevOps";
export { failureText } from "./shared";
export type { TrackerComment, TrackerDetails, TrackerDiff, TrackerItem, TrackerPerson, TrackerThread } from "./types";

let installed = false;

/** Registers the four settings blocks and the caches clearInboxCaches empties. */
export function installTrackers(): void {
  if (installed) return;
  installed = true;
  registerInboxSettingsBlock("jira", JiraConnectionSettings);
  registerInboxSettingsBlock("linear", LinearConnectionSettings);
  registerInboxSettingsBlock("gitlab", GitLabConnectionSettings);
  registerInboxCacheReset(jiraResetCaches);
  registerInboxSettingsBlock("azuredevops", AzureDevOpsConnectionSettings);
  registerInboxCacheReset(gitlabResetCaches);
  registerInboxCacheReset(clearAzureDevOpsCaches);
}
