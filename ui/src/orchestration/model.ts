// The records of an orchestration run, and the comparisons of paths and
// write scopes the scheduler and the write checks rely on.
import { pathKey } from "../lib/paths";
import type { CheckoutDescriptor } from "../turns";

export type RunStatus = "active" | "paused" | "stopped" | "finished";
export type TaskStatus = "queued" | "running" | "cancelling" | "completed" | "failed" | "cancelled" | "interrupted" | "blocked";
export type RunWorkspace = CheckoutDescriptor;

export interface Dispatch {
  id: string;
  taskId: string;
  sessionId: string;
  workspace: RunWorkspace;
  state: string;
  stage: string;
  startedAt: number;
  updatedAt: number;
  result?: string;
  error?: string;
  cleanupError?: string;
  [key: string]: unknown;
}

export interface OrchestrationTask {
  id: string;
  assignmentId?: string;
  sessionId: string;
  title: string;
  prompt: string;
  harness: string;
  model: string;
  modelSettings?: Record<string, unknown>;
  files: string[];
  scopes: string[];
  writeScopes?: string[];
  dependsOn: string[];
  status: TaskStatus;
  accepted: boolean;
  acceptedDispatchId?: string;
  delivered: boolean;
  result: string;
  error?: string;
  recoveryPrompt?: string;
  activeDispatchId?: string;
  lastDispatchId?: string;
  workspacePolicy: "isolated-child" | "shared";
  workspace?: RunWorkspace;
  scratchDir?: string;
  [key: string]: unknown;
}

export interface RequestEntry {
  signature: string;
  result: unknown;
}

export interface OrchestrationRun {
  version: 2;
  leadId: string;
  cwd: string;
  workspace: RunWorkspace;
  canonicalRoot: string;
  cli: string;
  status: RunStatus;
  allowedHarnesses: string[];
  allowedModels?: { harness: string; model: string }[];
  proposalId?: string;
  maxWorkers: number;
  tasks: OrchestrationTask[];
  dispatches: Dispatch[];
  continuations: number;
  requests: Record<string, RequestEntry>;
  error?: string;
  lastPauseReason?: string;
  [key: string]: unknown;
}

/** A task holds a worker slot while it runs or is being stopped. */
export const isRunning = (t: { status: string }): boolean => t.status === "running" || t.status === "cancelling";

/** A run whose agents the program must still look after. */
export const isLive = (run: OrchestrationRun): boolean => run.status === "active" || run.status === "paused" || run.tasks.some(isRunning);

/** The path key of a scope with "." and empty pieces dropped and ".." taking back the piece before it. */
export function scopeKey(path: string): string {
  const key = pathKey(path);
  const absolute = key.startsWith("/");
  const pieces: string[] = [];
  for (const piece of key.split("/")) {
    if (piece === "" || piece === ".") continue;
    if (piece === "..") pieces.pop();
    else pieces.push(piece);
  }
  return (absolute ? "/" : "") + pieces.join("/");
}

/** Whether `path` lies within `folder` (equal, or below it). */
export function scopeWithin(path: string, folder: string): boolean {
  const p = scopeKey(path);
  const f = scopeKey(folder);
  if (f === "" || f === "/") return true;
  return p === f || p.startsWith(`${f}/`);
}

/** Two scope lists overlap when a scope of one lies within a scope of the other. */
export const scopesOverlap = (a: readonly string[], b: readonly string[]): boolean =>
  a.some((x) => b.some((y) => scopeWithin(x, y) || scopeWithin(y, x)));

/** The last `limit` characters of a text. */
export const lastChars = (text: string, limit: number): string => (text.length > limit ? text.slice(text.length - limit) : text);
