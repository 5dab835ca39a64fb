// The agent tool check: in one go, which agent tools are installed and the
// model catalogues of the tools the user works with, with its progress
// published for the settings pages. One run at a time; a forced run waits
// for the current one and then starts afresh.

import { refreshHarnessCatalogs } from "../harness/client";
import { probeAgentTools } from "./availability";
import { hiddenProviders } from "./choices";
import { harnessAvailable, harnessChecked, hasModelCatalog, HARNESS_ORDER } from "../harness/modelRegistry";

export type ToolCheckPhase = "idle" | "checking" | "ready" | "error";

export interface ToolCheckState {
  phase: ToolCheckPhase;
  completedAt?: number;
  failed: string[];
}

export interface ToolCheckWork {
  detect(options: { force: boolean }): Promise<unknown>;
  refresh(ids: string[], options: { force: boolean }): Promise<unknown>;
  now(): number;
}

export const STARTUP_CHECK_DELAY_MS = 2_000;

const realWork: ToolCheckWork = {
  detect: (options) => probeAgentTools(options),
  refresh: (ids, options) => refreshHarnessCatalogs(ids, options),
  now: () => Date.now(),
};

/** The harnesses whose catalogues a run refreshes. */
export function toolCheckCandidates(force: boolean): string[] {
  const hidden = new Set(hiddenProviders());
  return HARNESS_ORDER.filter((h) => !hidden.has(h) && (force || (!hasModelCatalog(h) && (!harnessChecked(h) || harnessAvailable(h)))));
}

export function createAgentToolCheck(work: ToolCheckWork = realWork) {
  let state: ToolCheckState = { phase: "idle", failed: [] };
  const listeners = new Set<(s: ToolCheckState) => void>();
  let current: Promise<void> | null = null;

  const publish = (next: ToolCheckState) => {
    state = next;
    for (const l of [...listeners]) l(state);
  };

  async function once(force: boolean): Promise<void> {
    publish({ phase: "checking", completedAt: state.completedAt, failed: [] });
    try {
      const candidates = toolCheckCandidates(force);
      const results = await Promise.allSettled([work.detect({ force }), work.refresh(candidates, { force })]);
      const failed = results.some((r) => r.status === "rejected") ? candidates : [];
      publish({ phase: failed.length ? "error" : "ready", completedAt: work.now(), failed });
    } catch {
      publish({ phase: "error", completedAt: work.now(), failed: [] });
    }
  }

  function start(force: boolean): Promise<void> {
    const run = once(force).finally(() => {
      if (current === run) current = null;
    });
    current = run;
    return run;
  }

  return {
    read: (): ToolCheckState => state,
    subscribe(listener: (s: ToolCheckState) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    run(options: { force?: boolean } = {}): Promise<void> {
      const force = !!options.force;
      if (!current) return start(force);
      if (!force) return current;
      const next = current.catch(() => undefined).then(() => start(true));
      current = next;
      return next;
    },
  };
}

export type AgentToolCheck = ReturnType<typeof createAgentToolCheck>;

/** The program's one tool check. */
export const agentToolCheck: AgentToolCheck = createAgentToolCheck();
