// What a lead's sidebar row shows of its orchestration run: the mark beside
// its title and the tree of its agents below it. The orchestration feature
// registers the views at start; until then a row shows neither.
import type { ComponentType } from "react";
import type { SidebarSession } from "./sessionList";

export interface LeadAgentsProps {
  session: SidebarSession;
  /** The lead is selected or active: its tree opens. */
  expanded: boolean;
}

export interface LeadAgentsViews {
  Mark: ComponentType<LeadAgentsProps>;
  Tree: ComponentType<LeadAgentsProps>;
}

let views: LeadAgentsViews | null = null;

export function registerLeadAgents(next: LeadAgentsViews | null): void {
  views = next;
}

export const leadAgentsViews = (): LeadAgentsViews | null => views;
