// The automation records as the core writes and reads them (JSON, camelCase,
// times in Unix milliseconds).

export type ScheduleKindName = "hourly" | "daily" | "weekdays" | "weekly" | "custom";
export type RunStatus = "pending" | "running" | "succeeded" | "failed" | "cancelled" | "skipped";
export type AutomationRuntimeMode = "supervised" | "auto-accept-edits" | "auto" | "full-access";

/** The schedule fields every trigger carries; the automation keeps a copy of its primary trigger's. */
export interface ScheduleFields {
  scheduleKind: string;
  minute: number;
  time: string;
  dayOfWeek: number;
  cron?: string;
}

export interface AutomationTrigger extends ScheduleFields {
  id: string;
  /** "time", or a tracker: "github", "gitlab", "linear", "jira", "azuredevops". */
  kind: string;
  /** For a time trigger the schedule kind; else the tracker event. */
  event: string;
  cron: string;
  repos: string[];
  repo: string;
  branch: string;
  actor: string;
}

/** The editable fields: the argument of `automations_upsert`. */
export interface AutomationUpsert extends ScheduleFields {
  id?: string;
  name: string;
  prompt: string;
  harness: string;
  model: string;
  modelSettings: Record<string, string>;
  cwd: string;
  workspaceMode: string;
  worktreeCwd: string;
  sessionFolderId: string;
  reuseSession: boolean;
  operatorMode: boolean;
  runtimeMode: string;
  triggerKind: string;
  triggerEvent: string;
  triggers?: AutomationTrigger[];
  missedRunGraceMinutes: number;
  enabled: boolean;
  nextRunAt?: number;
}

/** A stored definition. Older records may lack the fields added later. */
export interface Automation extends Omit<AutomationUpsert, "id" | "nextRunAt" | "modelSettings" | "worktreeCwd" | "sessionFolderId" | "operatorMode"> {
  id: string;
  nextRunAt: number;
  modelSettings?: Record<string, string>;
  worktreeCwd?: string;
  sessionFolderId?: string;
  operatorMode?: boolean;
  lastRunAt?: number;
  lastRunStatus?: string;
  lastRunError?: string;
  lastSessionId?: string;
  createdAt: number;
  updatedAt: number;
}

export interface AutomationRun {
  id: string;
  automationId: string;
  /** "scheduled", "manual" or "event". */
  trigger: string;
  scheduledFor: number;
  createdAt: number;
  startedAt?: number;
  completedAt?: number;
  status: RunStatus | string;
  sessionId?: string;
  error?: string;
  eventKey?: string;
  eventKind?: string;
  event?: string;
  prompt?: string;
}

export interface ClaimedAutomationRun {
  automation: Automation;
  run: AutomationRun;
}

export interface DueOccurrence {
  scheduledFor: number;
  nextRunAt: number;
}
