// The provider readiness check: the availability check and the catalogue
// probes of the tools the picker shows, shared while it runs, with its phase
// for the Providers page and the window's small indicator.

import { refreshHarnessCatalogs } from "../harness/client";
import { probeAgentTools, shownInPicker } from "../models";
import { hasModelCatalog, harnessAvailable, harnessChecked, HARNESS_ORDER } from "../harness/modelRegistry";

export interface Readiness {
  phase: "idle" | "checking" | "ready" | "error";
  completedAt?: number;
  failed: string[];
}

export interface ReadinessWork {
  availability(force: boolean): Promise<void>;
  catalogs(harnesses: string[], force: boolean): Promise<void>;
  now(): number;
}

const realWork: ReadinessWork = {
  availability: (force) => probeAgentTools({ force }),
  catalogs: (harnesses, force) => refreshHarnessCatalogs(harnesses, { force }),
  now: () => Date.now(),
};

export function createReadinessCheck(work: ReadinessWork = realWork) {
  let state: Readiness = { phase: "idle", failed: [] };
  let running: Promise<void> | null = null;
  const listeners = new Set<() => void>();
  const set = (next: Readiness) => {
    state = next;
    for (const l of [...listeners]) l();
  };

  async function run(force: boolean): Promise<void> {
    set({ ...state, phase: "checking" });
    let harnesses: string[] = [];
    try {
      harnesses = HARNESS_ORDER.filter((h) => shownInPicker(h) && (force || (!hasModelCatalog(h) && (harnessAvailable(h) || !harnessChecked(h)))));
      const results = await Promise.allSettled([work.availability(force), work.catalogs(harnesses, force)]);
      const failed = results.some((r) => r.status === "rejected");
      set({ phase: failed ? "error" : "ready", failed: failed ? harnesses : [], completedAt: work.now() });
    } catch {
      set({ phase: "error", failed: [], completedAt: work.now() });
    }
  }

  /** The check; a request while one runs gets that one, a forced one waits for it and runs again. */
  function checkProviders(options: { force?: boolean } = {}): Promise<void> {
    if (running && !options.force) return running;
    const before = running ?? Promise.resolve();
    const next = before.then(() => run(!!options.force));
    const tracked = next.finally(() => {
      if (running === tracked) running = null;
    });
    running = tracked;
    return tracked;
  }

  return {
    checkProviders,
    readiness: () => state,
    subscribeReadiness(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const shared = createReadinessCheck();
export const checkProviders = shared.checkProviders;
export const readiness = shared.readiness;
export const subscribeReadiness = shared.subscribeReadiness;
