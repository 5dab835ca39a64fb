// The orchestration views and their places in the chat, the sidebar and the
// editor panes.
import { registerOrchestrationCard } from "../../chat";
import { registerFocusLeadAgents } from "../../focus";
import { registerLeadAgents } from "../../sidebar";
import { registerEntryBody } from "../../workspace";
import { AgentTab } from "./AgentTab";
import { AgentTree, CompactAgentTree, LeadMark } from "./AgentTree";
import { AssignmentCard } from "./AssignmentCard";

export { provideOrchestrationViews, orchestrationViews, type AgentEntry, type OrchestrationViews } from "./context";

let installed = false;

/** Puts the assignment card, the agent tree and the agent tab in their places. */
export function installOrchestrationViews(): void {
  registerOrchestrationCard(AssignmentCard);
  registerLeadAgents({ Mark: LeadMark, Tree: AgentTree });
  registerFocusLeadAgents(CompactAgentTree);
  if (installed) return;
  installed = true;
  registerEntryBody((entry) => !!entry.agent, AgentTab);
}
