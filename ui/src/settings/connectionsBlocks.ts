// The Connections settings page's blocks, each filled by the feature it
// belongs to, in this order: remote machines, phones, the aside browser.
// A block nobody filled is left out.

import type { ComponentType } from "react";

export const CONNECTIONS_BLOCKS = ["remote-machines", "mobile-access", "aside-link"] as const;
export type ConnectionsBlockId = (typeof CONNECTIONS_BLOCKS)[number];

const blocks = new Map<ConnectionsBlockId, ComponentType>();
const listeners = new Set<() => void>();

/** Gives the page the component of a block (a later one replaces an earlier one). */
export function registerConnectionsBlock(id: ConnectionsBlockId, component: ComponentType): () => void {
  blocks.set(id, component);
  for (const l of [...listeners]) l();
  return () => {
    if (blocks.get(id) !== component) return;
    blocks.delete(id);
    for (const l of [...listeners]) l();
  };
}

export const connectionsBlock = (id: ConnectionsBlockId): ComponentType | null => blocks.get(id) ?? null;

export function subscribeConnectionsBlocks(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
