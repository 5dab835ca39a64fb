// What the page offers WebDriver automation of the GitHub feature: the star
// prompt's state set directly (a build names no repository to star, so the
// real status never shows it) and the linked work item a text names, read
// through the real GitHub lookups. Loaded only into a page automation controls.

import { resolveWorkItemFromText, type LinkedWorkItem } from "../../workItems";
import { githubWorkItemLookup } from "../client";
import { recentInboxActions, type RecordedInboxAction } from "../ownActions";
import { resetStarPrompt, starPromptState, type StarPromptState } from "../starPrompt";

export interface GithubAutomation {
  setStarPrompt(state: StarPromptState): void;
  starPrompt(): StarPromptState;
  resolveWorkItem(text: string, cwd: string): Promise<LinkedWorkItem | null>;
  ownActions(): readonly RecordedInboxAction[];
}

declare global {
  interface Window {
    __orvexGithub?: GithubAutomation;
  }
}

export function exposeGithubToAutomation(): void {
  window.__orvexGithub = {
    setStarPrompt: (state) => resetStarPrompt(state),
    starPrompt: starPromptState,
    resolveWorkItem: (text, cwd) => resolveWorkItemFromText(text, cwd, githubWorkItemLookup),
    ownActions: () => recentInboxActions(),
  };
}
