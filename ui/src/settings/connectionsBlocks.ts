// The Connections settings page's blocks, each filled by the feature it
// belongs to, in this order: remote machines, phones, the aside browser.
// A block nobody filled is left out.

import type { ComponentType } from "react";
import { createBlockRegistry } from "../lib/blockRegistry";

export const CONNECTIONS_BLOCKS = ["remote-machines", "mobile-access", "aside-link"] as const;
export type ConnectionsBlockId = (typeof CONNECTIONS_BLOCKS)[number];

const blocks = createBlockRegistry<ConnectionsBlockId>();

/** Gives the page the component of a block (a later one replaces an earlier one). */
export const registerConnectionsBlock = (id: ConnectionsBlockId, component: ComponentType): (() => void) => blocks.register(id, component);

export const connectionsBlock = (id: ConnectionsBlockId): ComponentType | null => blocks.get(id);

export const subscribeConnectionsBlocks = (listener: () => void): (() => void) => blocks.subscribe(listener);
