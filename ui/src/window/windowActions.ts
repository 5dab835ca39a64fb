// The window's actions in full, as the root makes them: the kernel's
// `RootActions` (what the features call) with every tab, session and project
// action, and the wiring of the features that make sessions of their own.

import { createContext } from "react";
import type { FeatureWiring, RootBase } from "./featureWiring";

export interface WindowActions extends RootBase {
  /** The wiring of the features that make sessions of their own (inbox questions, reminders ...). */
  features?: FeatureWiring;
}

/** The root's actions, for the window's own views. */
export const WindowActionsContext = createContext<WindowActions | null>(null);
