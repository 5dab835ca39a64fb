// A page's blocks that other features fill: one component per block id, a
// later registration replacing an earlier one, and listeners told of every
// change so the page draws the blocks it has.

import type { ComponentType } from "react";

export interface BlockRegistry<Id extends string> {
  /** Gives the page the component of a block; the returned function takes it back. */
  register(id: Id, component: ComponentType): () => void;
  get(id: Id): ComponentType | null;
  subscribe(listener: () => void): () => void;
}

export function createBlockRegistry<Id extends string>(): BlockRegistry<Id> {
  const blocks = new Map<Id, ComponentType>();
  const listeners = new Set<() => void>();
  const changed = () => {
    for (const l of [...listeners]) l();
  };
  return {
    register(id, component) {
      blocks.set(id, component);
      changed();
      return () => {
        if (blocks.get(id) !== component) return;
        blocks.delete(id);
        changed();
      };
    },
    get: (id) => blocks.get(id) ?? null,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
