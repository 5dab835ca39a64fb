// The window's actions as one value: tab, session and project actions over
// the root's store. The root binds them while it is mounted, so key
// bindings, menus and the sidebar reach the same actions the root uses.

import { createContext, useContext } from "react";
import type { WorkspaceActions } from "./actions";
import type { FeatureWiring } from "./featureWiring";
import type { ProjectActions } from "./projectActions";
import type { SessionActions } from "./sessionActions";
import type { WorkspaceStore } from "./state";
import type { ViewStore } from "./viewState";

export interface RootActions {
  store: WorkspaceStore;
  tabs: WorkspaceActions;
  sessions: SessionActions;
  projects: ProjectActions;
  /** The full-window views and the palette. */
  views: ViewStore;
  /** The wiring of the features that make sessions of their own (inbox questions, reminders ...). */
  features?: FeatureWiring;
}

type Listener = (actions: RootActions | null) => void;
let bound: RootActions | null = null;
const listeners = new Set<Listener>();

export function bindRootActions(actions: RootActions): () => void {
  bound = actions;
  for (const l of [...listeners]) l(actions);
  return () => {
    if (bound !== actions) return;
    bound = null;
    for (const l of [...listeners]) l(null);
  };
}

/** The mounted root's actions, or null before the root mounts. */
export const currentRootActions = (): RootActions | null => bound;

export function onRootActionsChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const RootActionsContext = createContext<RootActions | null>(null);

/** The actions of the root this view is mounted in. */
export function useRootActions(): RootActions {
  const actions = useContext(RootActionsContext);
  if (!actions) throw new Error("useRootActions needs a workspace root");
  return actions;
}
