// The Inbox settings page's blocks that other features fill: the project
// notifications and the GitLab, Azure DevOps, Jira and Linear settings. A
// block nobody filled shows its heading with a short note.

import type { ComponentType } from "react";
import { createBlockRegistry } from "../lib/blockRegistry";

export type InboxSettingsBlockId = "project-notifications" | "gitlab" | "azuredevops" | "jira" | "linear";

const blocks = createBlockRegistry<InboxSettingsBlockId>();

/** Gives the page the component of a block (a later one replaces an earlier one). */
export const registerInboxSettingsBlock = (id: InboxSettingsBlockId, component: ComponentType): (() => void) => blocks.register(id, component);

export const inboxSettingsBlock = (id: InboxSettingsBlockId): ComponentType | null => blocks.get(id);

export const subscribeInboxSettingsBlocks = (listener: () => void): (() => void) => blocks.subscribe(listener);
