// A composer's cloud choice: whether the composer may start a cloud task,
// its execution ("local" or "cloud") kept per draft, the checks before a
// launch and the launch itself, which hands its outcome to the composer.
import { errorMessage } from "../harness/errors";
import { CloudRetentionError, launchCloudTask, providerLabel, type CloudProvider, type CloudSession, type LaunchOutcome, type LaunchRequest } from "./cloudTasks";

export type Execution = "local" | "cloud";

export interface ComposerCloudInput {
  draftId?: string;
  harness: string;
  cwd: string;
  blockCount: number;
  inboxAsk?: boolean;
  remote?: boolean;
  nativeResume?: boolean;
}

export type LauncherResult =
  | { status: "rejected" | "failed"; message: string }
  | { status: "launched"; record: CloudSession }
  | { status: "unsaved"; record: CloudSession; message: string };

const ENVIRONMENT_KEY = (provider: CloudProvider) => `orvex.cloudEnvironment.${provider}`;
const EXECUTION_KEY = (composerKey: string) => `orvex.draftExecution.${composerKey}`;

/** The provider a composer would start a cloud task with; nothing when it may not. */
export function cloudProviderFor(input: ComposerCloudInput): CloudProvider | null {
  if (input.harness !== "claude" && input.harness !== "codex") return null;
  if (input.blockCount > 0 || input.inboxAsk || input.remote || input.nativeResume) return null;
  const cwd = input.cwd.trim();
  if (!cwd || cwd === "~") return null;
  return input.harness === "codex" ? "codex" : "claude";
}

export const composerCloudKey = (input: ComposerCloudInput) => `${input.draftId ?? "quick"}:${input.harness}:${input.cwd}`;

export function readExecution(input: ComposerCloudInput, defaultToCloud = false): Execution {
  if (input.draftId) {
    const stored = localStorage.getItem(EXECUTION_KEY(composerCloudKey(input)));
    if (stored === "local" || stored === "cloud") return stored;
  }
  return defaultToCloud ? "cloud" : "local";
}

export function storeExecution(input: ComposerCloudInput, execution: Execution): void {
  if (input.draftId) localStorage.setItem(EXECUTION_KEY(composerCloudKey(input)), execution);
}

export const rememberedEnvironment = (provider: CloudProvider) => localStorage.getItem(ENVIRONMENT_KEY(provider)) ?? "";

export interface LaunchInput extends Omit<LaunchRequest, "signal"> {
  attachments?: number;
  conflictingMode?: boolean;
}

/** The first check that refuses the launch, or nothing. */
export function launchRefusal(r: LaunchInput): string | null {
  const name = providerLabel(r.provider);
  if (!r.prompt.trim()) return "Write what the cloud task should do.";
  if (r.attachments) return "Cloud tasks take text only. Remove the attachments or switch to Local.";
  if (r.conflictingMode) return "Cloud tasks start right away. Turn off Plan, Draft, Orchestrator and Operator first, or switch to Local.";
  if (r.provider === "codex") {
    const env = r.environmentId?.trim() ?? "";
    if (!env) return "Enter your Codex cloud environment ID. Codex needs one to start a cloud task.";
    if (env.startsWith("-")) return "That environment ID is not valid.";
    if (r.branch?.trim().startsWith("-")) return "That branch name is not valid.";
  }
  if (!r.cwd.trim() || r.cwd.trim() === "~") return `Pick a project folder first; ${name} cloud tasks start from it.`;
  return null;
}

let launching = false;

/** Checks, launches and words the result; one launch at a time. */
export async function launchFromComposer(r: LaunchInput): Promise<LauncherResult> {
  const refused = launchRefusal(r);
  if (refused) return { status: "rejected", message: refused };
  if (launching) return { status: "rejected", message: "A cloud launch is already in progress." };
  launching = true;
  const name = providerLabel(r.provider);
  const environmentId = r.provider === "codex" ? r.environmentId?.trim() || undefined : undefined;
  const branch = r.provider === "codex" ? r.branch?.trim() || undefined : undefined;
  try {
    const record = await launchCloudTask({ provider: r.provider, prompt: r.prompt, cwd: r.cwd, accountId: r.accountId, environmentId, branch });
    if (environmentId) localStorage.setItem(ENVIRONMENT_KEY("codex"), environmentId);
    return { status: "launched", record };
  } catch (error) {
    if (error instanceof CloudRetentionError) {
      if (environmentId) localStorage.setItem(ENVIRONMENT_KEY("codex"), environmentId);
      return { status: "unsaved", record: error.record, message: error.message };
    }
    return {
      status: "failed",
      message: `${name} cloud launch failed: ${errorMessage(error)} If the command timed out or was interrupted, check ${name} before trying again; a task may already have started.`,
    };
  } finally {
    launching = false;
  }
}

/** The outcome a launched or unsaved result hands to the composer's handler. */
export function outcomeOf(result: LauncherResult): LaunchOutcome | null {
  if (result.status === "launched") return { kind: "launched", record: result.record };
  if (result.status === "unsaved") return { kind: "unsaved", record: result.record, message: result.message };
  return null;
}
