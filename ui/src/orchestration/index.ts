// Orchestration runs: a lead's workers, their history, and the texts the
// agents are given.
export { createRunHistory, readRun, upgradeRun, type HistoryInvoke, type RunHistory } from "./history";
export { isLive, isRunning, scopeKey, scopesOverlap, scopeWithin, type Dispatch, type OrchestrationRun, type OrchestrationTask, type RunStatus, type RunWorkspace, type TaskStatus } from "./model";
export { Orchestrator, type HostSession, type PendingInput, type TurnOutcome, type WorkerHost } from "./orchestrator";
export { ControlActions, inactiveReason } from "./actions";
export { Supervisor, wakeText, type AgentEvent } from "./supervision";
export { createWorkerCheckouts, workerBranch, type WorkerSession, type WorkerWindow } from "./workers";
export * from "./texts";
export { recheckProposal, type OrchestrationProposal, checkScope, parseProposal, planningPrompt, proposalJson, repairPrompt, validateAssignments, validateSettings, type Assignment, type ModelChoice, type OrchestrationSettings, type ParsedProposal } from "./proposals";
export { Planner, cardText, type PlanningHost, type PlanningSession } from "./planning";
export { liveSummary, storedSummary, taskLabel, taskMark, type AgentSummary } from "./summary";
export { installOrchestrationViews, provideOrchestrationViews, type AgentEntry, type OrchestrationViews } from "./views";
