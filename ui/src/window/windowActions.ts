// The window's actions in full, as the root makes them: the kernel's
// `RootActions` (what the features call) with every tab, session and project
// action, and the wiring of the features that make sessions of their own.

import { createContext } from "react";
import type { RootActions } from "../workspace";
import type { WorkspaceActions } from "./actions";
import type { FeatureWiring } from "./featureWiring";
import type { ProjectActions } from "./projectActions";
import type { SessionActions } from "./sessionActions";

export interface WindowActions extends RootActions {
  tabs: WorkspaceActions;
  sessions: SessionActions;
  projects: ProjectActions;
  /** The wiring of the features that make sessions of their own (inbox questions, reminders ...). */
  features?: FeatureWiring;
}

/** The root's actions, for the window's own views. */
export const WindowActionsContext = createContext<WindowActions | null>(null);
