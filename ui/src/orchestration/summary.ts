// What the views show of a lead's agents: the summary of its run (live from
// the orchestrator, else as the session list stored it) and the status label
// of each task.
import type { OrchestrationRun, TaskStatus } from "./model";

export interface AgentSummaryTask {
  sessionId: string;
  title: string;
  harness: string;
  model: string;
  status: TaskStatus | string;
  needsInput?: boolean;
  error?: string;
  taskId?: string;
}

export interface AgentSummary {
  status: string;
  live?: boolean;
  tasks: AgentSummaryTask[];
}

/** The summary of a run the orchestrator holds. */
export function liveSummary(run: OrchestrationRun, needsInput: (sessionId: string) => boolean): AgentSummary {
  return {
    status: run.status,
    live: true,
    tasks: run.tasks.map((t) => ({ sessionId: t.sessionId, title: t.title, harness: t.harness, model: t.model, status: t.status, needsInput: needsInput(t.sessionId), error: t.error, taskId: t.id })),
  };
}

/** The summary stored with the session list, when it reads as one. */
export function storedSummary(value: unknown): AgentSummary | undefined {
  if (!value || typeof value !== "object") return undefined;
  const v = value as { status?: unknown; tasks?: unknown };
  if (!Array.isArray(v.tasks)) return undefined;
  const text = (x: unknown) => (typeof x === "string" ? x : "");
  const tasks = v.tasks
    .filter((t): t is Record<string, unknown> => !!t && typeof t === "object" && typeof (t as { sessionId?: unknown }).sessionId === "string")
    .map((t) => ({ sessionId: text(t.sessionId), title: text(t.title), harness: text(t.harness), model: text(t.model), status: text(t.status) }));
  return { status: text(v.status), tasks };
}

const LABELS: Record<string, string> = {
  queued: "Queued",
  running: "Working",
  cancelling: "Stopping",
  completed: "Done",
  failed: "Failed",
  blocked: "Needs review",
  interrupted: "Interrupted",
  cancelled: "Cancelled",
};

/** A task's status label; the first match wins. */
export function taskLabel(summary: Pick<AgentSummary, "status" | "live">, task: Pick<AgentSummaryTask, "status" | "needsInput">): string {
  if (task.needsInput) return "Needs input";
  if (!summary.live && (task.status === "running" || task.status === "cancelling" || task.status === "queued")) return "Saved";
  if (summary.status === "paused" && task.status === "queued") return "Paused";
  return LABELS[task.status] ?? task.status;
}

/** How a task row is marked: for attention, working, done, or not at all. */
export function taskMark(summary: Pick<AgentSummary, "live">, task: Pick<AgentSummaryTask, "status" | "needsInput">): "attention" | "working" | "done" | undefined {
  if (task.needsInput || task.status === "failed" || task.status === "blocked" || task.status === "interrupted") return "attention";
  if (summary.live && task.status === "running") return "working";
  if (task.status === "completed") return "done";
  return undefined;
}

export const agentCount = (n: number): string => `${n} ${n === 1 ? "agent" : "agents"}`;
export const taskCount = (n: number): string => `${n} ${n === 1 ? "task" : "tasks"}`;
