// The Inbox settings page's blocks that other features fill: the project
// notifications and the GitLab, Azure DevOps, Jira and Linear settings. A
// block nobody filled shows its heading with a short note.

import type { ComponentType } from "react";

export type InboxSettingsBlockId = "project-notifications" | "gitlab" | "azuredevops" | "jira" | "linear";

const blocks = new Map<InboxSettingsBlockId, ComponentType>();
const listeners = new Set<() => void>();

/** Gives the page the component of a block (a later one replaces an earlier one). */
export function registerInboxSettingsBlock(id: InboxSettingsBlockId, component: ComponentType): () => void {
  blocks.set(id, component);
  for (const l of [...listeners]) l();
  return () => {
    if (blocks.get(id) !== component) return;
    blocks.delete(id);
    for (const l of [...listeners]) l();
  };
}

export const inboxSettingsBlock = (id: InboxSettingsBlockId): ComponentType | null => blocks.get(id) ?? null;

export function subscribeInboxSettingsBlocks(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
