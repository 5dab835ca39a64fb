// The run-history store: each lead's run saved whole through the core, read
// back checked and upgraded, and the pass-throughs to the lead's control
// access and the write-scope forms.
import { upgradeOrchestrationRun, type OrchestrationRun as StoredRun } from "../turns";
import type { OrchestrationRun } from "./model";
import { UNSUPPORTED_HISTORY } from "./texts";

/** The core calls the store makes; the window passes its bridge. */
export type HistoryInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface RunHistory {
  save(run: OrchestrationRun): Promise<void>;
  /** The lead's run, checked and upgraded; nothing when none was saved. */
  load(leadId: string): Promise<OrchestrationRun | undefined>;
  /** Gives the lead control access in its checkout; answers the program's path. */
  enable(sessionId: string, cwd: string): Promise<string>;
  disable(sessionId: string): Promise<void>;
  scopes(cwd: string, files: readonly string[]): Promise<string[]>;
  resolvePath(path: string): Promise<string>;
}

/** The run in the current form; applying it twice changes nothing more. */
export const upgradeRun = (run: OrchestrationRun): OrchestrationRun => upgradeOrchestrationRun(run as unknown as StoredRun) as unknown as OrchestrationRun;

/** Checks a loaded document and upgrades it. */
export function readRun(text: string, leadId: string): OrchestrationRun {
  const doc = JSON.parse(text) as (Omit<Partial<OrchestrationRun>, "version"> & { version?: unknown }) | null;
  if (!doc || typeof doc !== "object" || (doc.version !== 1 && doc.version !== 2) || doc.leadId !== leadId || !Array.isArray(doc.tasks)) {
    throw new Error(UNSUPPORTED_HISTORY);
  }
  return upgradeRun(doc as unknown as OrchestrationRun);
}

export function createRunHistory(invoke: HistoryInvoke): RunHistory {
  return {
    save: async (run) => void (await invoke("control_save", { leadId: run.leadId, state: JSON.stringify(run) })),
    load: async (leadId) => {
      const text = await invoke("control_load", { leadId });
      return typeof text === "string" ? readRun(text, leadId) : undefined;
    },
    enable: async (sessionId, cwd) => String(await invoke("control_enable", { sessionId, cwd })),
    disable: async (sessionId) => void (await invoke("control_disable", { sessionId })),
    scopes: async (cwd, files) => (await invoke("control_scopes", { cwd, files: [...files] })) as string[],
    resolvePath: async (path) => String(await invoke("control_write_path", { path })),
  };
}
