// Automation runs reach the chats on their own: at start, every 30 seconds
// and whenever the window is shown again, the runs a quit left behind are
// recovered (until that has once worked) and the runs that are due are
// claimed and launched, one check at a time; a tick during a check is
// dropped. The automations feature supplies how runs are stored, claimed and
// launched; until it does, nothing runs.

import { realClock, type ResetClock } from "./usageLimits";

export const AUTOMATION_CHECK_MS = 30_000;

export interface AutomationRuns {
  /** Closes the runs started before `startedBefore` that never finished and starts the claimed ones; a failure is tried again at the next check. */
  recover(startedBefore: number, now: number): Promise<void>;
  /** Claims the runs that are due (time triggers); a claim that fails is left for the next check. */
  claimDue(now: number): Promise<readonly unknown[]>;
  /** Starts a claimed run: its chat, its prompt, its linked work item. */
  launch(run: unknown): Promise<void> | void;
}

let service: AutomationRuns | null = null;
const serviceListeners = new Set<() => void>();

export function setAutomationRuns(next: AutomationRuns | null): void {
  service = next;
  for (const l of [...serviceListeners]) l();
}

export const automationRuns = (): AutomationRuns | null => service;

export interface Visibility {
  onShown(listener: () => void): () => void;
}

const documentVisibility: Visibility = {
  onShown(listener) {
    const on = () => document.visibilityState === "visible" && listener();
    document.addEventListener("visibilitychange", on);
    return () => document.removeEventListener("visibilitychange", on);
  },
};

/** Runs the recovery once and the checks while `runs` is given; returns the function that stops. */
export function watchAutomationRuns(runs: AutomationRuns, clock: ResetClock = realClock, visibility: Visibility = documentVisibility): () => void {
  const startedAt = clock.now();
  let stopped = false;
  let checking: Promise<void> | null = null;
  let timer: unknown = null;
  let recovered = false;

  const check = (): Promise<void> => {
    if (stopped) return Promise.resolve();
    if (checking) return checking;
    checking = (async () => {
      if (!recovered) {
        try {
          await runs.recover(startedAt, clock.now());
          recovered = true;
        } catch (e) {
          console.warn("[orvex] automation recovery", e); // tried again at the next check; the due runs still go out
        }
      }
      if (stopped) return;
      let due: readonly unknown[] = [];
      try {
        due = await runs.claimDue(clock.now());
      } catch {
        return; // the next check tries again
      }
      for (const run of due) {
        if (stopped) return;
        await Promise.resolve(runs.launch(run)).catch((e: unknown) => console.warn("[orvex] automation launch", e));
      }
    })().finally(() => {
      checking = null;
    });
    return checking;
  };

  const tick = () => {
    timer = clock.setTimeout(() => {
      void check();
      tick();
    }, AUTOMATION_CHECK_MS);
  };
  void check();
  tick();
  const off = visibility.onShown(() => void check());
  return () => {
    stopped = true;
    off();
    if (timer !== null) clock.clearTimeout(timer);
  };
}

/** Watches the runs of whichever service is set, from when it is set. */
export function installAutomationRuns(): () => void {
  let stop: (() => void) | null = null;
  const bind = () => {
    stop?.();
    stop = service ? watchAutomationRuns(service) : null;
  };
  bind();
  serviceListeners.add(bind);
  return () => {
    serviceListeners.delete(bind);
    stop?.();
  };
}
