// A composer's cloud choice as a hook: whether the composer may start a cloud
// task, its execution kept per composer key, the environment and branch of a
// Codex launch, the launch itself with its pending and error lines, and the
// panel shown while the cloud is the place of work.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorMessage } from "../harness/errors";
import { newChatLocationFor } from "../lib/preferences";
import { providerLabel, type CloudProvider, type LaunchOutcome } from "./cloudTasks";
import {
  cloudProviderFor,
  composerCloudKey,
  launchFromComposer,
  outcomeOf,
  readExecution,
  rememberedEnvironment,
  storeExecution,
  type ComposerCloudInput,
  type Execution,
} from "./composerCloud";

export interface ComposerCloudOptions extends ComposerCloudInput {
  /** The account the launch runs under. */
  accountId: string;
  /** The caller's execution, winning over the stored one for its key. */
  initialExecution?: Execution;
  /** Why this composer cannot launch now; shown instead of launching. */
  disabledReason?: string | null;
  /** Takes a started task; a rejection fails the launch with its message (the task has started all the same). */
  onOutcome(outcome: LaunchOutcome): void | Promise<void>;
}

export interface ComposerCloud {
  provider: CloudProvider;
  active: boolean;
  /** A launch is running. */
  pending: boolean;
  canLaunch: boolean;
  disabledReason: string | null;
  resetToLocal(): void;
  setActive(on: boolean): void;
  /** Checks and launches; true when the task started (the composer then clears its prompt). */
  launch(prompt: string, attachments: number, conflictingMode: boolean): Promise<boolean>;
  panel: ReactNode;
}

interface Draft {
  key: string;
  execution: Execution;
  environment: string | null;
  branch: string;
  pending: boolean;
  error: string | null;
}

function freshDraft(key: string, input: ComposerCloudInput, initial?: Execution): Draft {
  const defaultToCloud = newChatLocationFor(input.harness) === "cloud";
  return { key, execution: initial ?? readExecution(input, defaultToCloud), environment: null, branch: "", pending: false, error: null };
}

/** The composer's cloud state; null when the composer may not start a cloud task. */
export function useComposerCloud(options: ComposerCloudOptions): ComposerCloud | null {
  const provider = cloudProviderFor(options);
  const key = composerCloudKey(options);
  const [draft, setDraft] = useState<Draft>(() => freshDraft(key, options, options.initialExecution));
  const current = draft.key === key ? draft : freshDraft(key, options, options.initialExecution);
  useEffect(() => {
    if (draft.key !== key) setDraft(current);
  }, [draft.key, key, current]);
  const latest = useRef(options);
  latest.current = options;
  const update = useCallback((patch: Partial<Draft>) => setDraft((d) => ({ ...(d.key === key ? d : current), ...patch })), [key, current]);

  const setExecution = useCallback(
    (execution: Execution) => {
      storeExecution(latest.current, execution);
      update({ execution, error: null });
    },
    [update],
  );
  const environment = provider ? (current.environment ?? (provider === "codex" ? rememberedEnvironment("codex") : "")) : "";
  const disabledReason = options.disabledReason ?? null;
  const active = !!provider && current.execution === "cloud";

  const launch = useCallback(
    async (prompt: string, attachments: number, conflictingMode: boolean): Promise<boolean> => {
      const o = latest.current;
      if (!provider) return false;
      if (o.disabledReason) {
        update({ error: o.disabledReason });
        return false;
      }
      update({ pending: true, error: null });
      const result = await launchFromComposer({
        provider,
        prompt,
        cwd: o.cwd,
        accountId: o.accountId,
        environmentId: environment,
        branch: current.branch,
        attachments,
        conflictingMode,
      });
      const outcome = outcomeOf(result);
      if (!outcome) {
        update({ pending: false, error: "message" in result ? result.message : null });
        return false;
      }
      storeExecution(o, "local");
      update({ pending: false, error: null, execution: "local", environment: null, branch: "" });
      try {
        await o.onOutcome(outcome);
      } catch (error) {
        update({ error: errorMessage(error) });
        return false;
      }
      return true;
    },
    [provider, environment, current.branch, update],
  );

  const panel = useMemo(
    () =>
      provider && active ? (
        <CloudLaunchPanel
          provider={provider}
          environment={environment}
          branch={current.branch}
          pending={current.pending}
          error={current.error}
          onEnvironment={(value) => update({ environment: value })}
          onBranch={(value) => update({ branch: value })}
        />
      ) : null,
    [provider, active, environment, current.branch, current.pending, current.error, update],
  );

  if (!provider) return null;
  return {
    provider,
    active,
    pending: current.pending,
    canLaunch: active && !current.pending && !disabledReason,
    disabledReason,
    resetToLocal: () => setExecution("local"),
    setActive: (on) => setExecution(on ? "cloud" : "local"),
    launch,
    panel,
  };
}

interface CloudLaunchPanelProps {
  provider: CloudProvider;
  environment: string;
  branch: string;
  pending: boolean;
  error: string | null;
  onEnvironment(value: string): void;
  onBranch(value: string): void;
}

/** What a cloud launch carries over and, for Codex, its environment and branch. */
export function CloudLaunchPanel({ provider, environment, branch, pending, error, onEnvironment, onBranch }: CloudLaunchPanelProps) {
  const name = providerLabel(provider);
  return (
    <div className="flex flex-col gap-2 rounded-md border border-[var(--color-stroke)] p-2 text-xs" data-cloud-launch-panel={provider}>
      <p className="opacity-80">
        Your prompt starts a {name} cloud task from this project. It runs on {name}'s servers, so the model, permission mode, MCP setup and unsaved files
        you chose here are not carried over. Nothing opens automatically; continue it from {name} or from here.
      </p>
      {provider === "codex" ? (
        <div className="flex flex-wrap gap-2">
          <label className="flex min-w-0 flex-1 flex-col gap-0.5">
            <span className="opacity-70">Environment ID</span>
            <input
              className="rounded border border-[var(--color-stroke)] bg-transparent px-1.5 py-0.5"
              data-cloud-environment
              placeholder="Required"
              required
              aria-required
              value={environment}
              disabled={pending}
              onChange={(e) => onEnvironment(e.target.value)}
            />
          </label>
          <label className="flex min-w-0 flex-1 flex-col gap-0.5">
            <span className="opacity-70">Branch</span>
            <input
              className="rounded border border-[var(--color-stroke)] bg-transparent px-1.5 py-0.5"
              data-cloud-branch
              placeholder="Optional"
              value={branch}
              disabled={pending}
              onChange={(e) => onBranch(e.target.value)}
            />
          </label>
        </div>
      ) : (
        <p className="opacity-70">Claude uses the cloud environment configured in its CLI; choosing an environment or branch is not supported here.</p>
      )}
      {pending && (
        <p className="opacity-80" data-cloud-pending>
          Starting the cloud task…
          <span className="sr-only" role="status">
            Starting cloud task
          </span>
        </p>
      )}
      {error && (
        <p role="alert" className="text-red-400" data-cloud-error>
          {error}
        </p>
      )}
    </div>
  );
}
