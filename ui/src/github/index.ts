// GitHub in the front end: the client of the GitHub commands, the star
// prompt at the foot of the sidebar and the Inbox settings page.
import { lazyView } from "../lib/lazyView";
import { setPullRequestServices } from "../git";
import { setRailBottomSection } from "../projects";
import { registerSettingsPage } from "../settings";
import { recordInboxAction } from "./ownActions";
import { GithubStarPrompt } from "./views/GithubStarPrompt";

export {
  currentPullRequest,
  GITHUB_CLI_INSTALL_URL,
  githubCliStatus,
  githubRepoForFolder,
  githubRepositoriesForFolder,
  githubStarRepository,
  githubStarStatus,
  githubWorkItemLookup,
  PRODUCT_REPOSITORY_URL,
  resetGithubCaches,
  clearInboxCaches,
  registerInboxCacheReset,
  type GithubCliStatus,
  type GithubStarStatus,
  type PullRequestSummary,
} from "./client";
export { dismissGithubStarPrompt, refreshGithubStarPrompt, starOwnRepository, starPromptState, subscribeStarPrompt, type StarPromptState } from "./starPrompt";
export {
  actionMatches,
  consumeInboxAction,
  OWN_ACTION_MS,
  recentInboxActions,
  recordInboxAction,
  subscribeInboxActions,
  type InboxActionTarget,
  type OwnInboxAction,
  type RecordedInboxAction,
} from "./ownActions";
export * from "./workItems";
export * from "./seenMarks";
export * from "./checks";
export * from "./ciRepairs";
export { GITHUB_HOST } from "./client";
export type { TrackerComment, TrackerDetails, TrackerDiff, TrackerItem, TrackerPerson, TrackerThread } from "./workItemTypes";
export { registerInboxSettingsBlock, type InboxSettingsBlockId } from "./inboxBlocks";
export { GithubStarPrompt };

const PullRequestDetails = lazyView(() => import("./views/PullRequestDetailsDialog").then((m) => m.PullRequestDetailsDialog), { suspense: false });
const InboxSettingsPageView = lazyView(() => import("./views/InboxSettingsPage").then((m) => m.InboxSettingsPage), { suspense: false });

let installed = false;

/** Registers the Inbox settings page and the rail's star prompt; the changes panel records its pull request actions here. */
export function installGithub(): void {
  if (installed) return;
  installed = true;
  registerSettingsPage("inbox", { component: InboxSettingsPageView });
  setPullRequestServices({ recordInboxAction, DetailsDialog: PullRequestDetails });
  setRailBottomSection(GithubStarPrompt);
}
